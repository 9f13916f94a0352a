#!/usr/bin/env bash
# Launch to shown of both programs' windows and of a minimal Qt Widgets program (a table and a
# text pane), side by side: the three are started in turn, ROUNDS times, and the median of each
# is printed with its ratio to the minimal program's. Offscreen unless DISPLAY is set.
#   bench/launch.sh [BUILD_DIR] [ROUNDS]      (BUILD_DIR defaults to build/bench)
set -euo pipefail
build=${1:-build/bench}
rounds=${2:-15}
probe="$build/bench/launch_probe"
[ -x "$probe" ] || { echo "no $probe: cmake --preset bench && cmake --build --preset bench --target launch_probe" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
declare -A times
programs=(minimal ordavin borvane)
"$probe" minimal "$(date +%s%N)" > /dev/null 2>&1 # the libraries into the page cache first
for ((r = 0; r < rounds; ++r)); do
    for p in "${programs[@]}"; do
        times[$p]+="$("$probe" "$p" "$(date +%s%N)" 2>/dev/null) "
    done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
base=$(echo "${times[minimal]}" | median)
printf "%-8s %10s %8s   (median of %d launches, platform %s)\n" program ms ratio "$rounds" "${QT_QPA_PLATFORM:-xcb}"
for p in "${programs[@]}"; do
    m=$(echo "${times[$p]}" | median)
    printf "%-8s %10.1f %8.2f\n" "$p" "$m" "$(awk -v a="$m" -v b="$base" 'BEGIN {print a / b}')"
done
