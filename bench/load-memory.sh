#!/usr/bin/env bash
# Peak memory of Load Data of a large conditions file in the conditions window, against the
# window alone: the extra peak resident memory over the file's size.
#   bench/load-memory.sh [BUILD_DIR] [MEGABYTES]      (defaults: build/bench, 50)
set -euo pipefail
build=${1:-build/bench}
megabytes=${2:-50}
probe="$build/bench/launch_probe"
[ -x "$probe" ] || { echo "no $probe: cmake --build --preset bench --target launch_probe" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file="$dir/large.in"
# Conditions of 1,000,000 trials each, as many as make the size (at most the window's 1,000,000).
# 1,000,000 conditions (the most the window takes) of ten-digit counts, padded to the size.
awk -v bytes=$((megabytes * 1000000)) 'BEGIN {
    n = 1000000; pad = int((bytes / n - 42) / 3 + 0.5); if (pad < 1) pad = 1;
    gap = sprintf("%*s", pad, "");
    printf "Large\r\n%d\r\n", n;
    for (i = 0; i < n; ++i)
        printf "%d%s%d%s%d%s%d\r\n", 1000000000 + i, gap, 1000000000 - i, gap, 1100000000 + i, gap, 1000000000 + 2 * i;
}' > "$file"
size=$(stat -c %s "$file")
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ {print $6}'; }
base=$(peak "$probe" borvane "$(date +%s%N)")
loaded=$(peak "$probe" load "$file")
awk -v size="$size" -v base="$base" -v loaded="$loaded" 'BEGIN {
    printf "file %.1f MB; peak resident: window alone %.1f MB, after Load Data %.1f MB\n", size / 1e6, base * 1024 / 1e6, loaded * 1024 / 1e6;
    printf "Load Data took %.1f MB over the window alone: %.1f times the file size\n", (loaded - base) * 1024 / 1e6, (loaded - base) * 1024 / size;
}'
