#!/usr/bin/env bash
# The rate and peak memory of counting a 10-million-row trial file (about 400 MB, PsychoPy's
# columns) with sdtfit, from the disk into one rating table per participant and their summary:
# the issue asks for one pass at 50 MB/s or more with memory that does not grow with the rows.
# Also a file of a tenth the rows, to show the memory does not grow with them.
#   bench/trials-rate.sh [BUILD_DIR] [ROWS]      (defaults: build/bench, 10000000)
set -euo pipefail
build=${1:-build/bench}
rows=${2:-10000000}
sdtfit="$build/apps/sdtfit/sdtfit"
[ -x "$sdtfit" ] || { echo "no $sdtfit: cmake --build --preset bench --target sdtfit" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/trials-rate.XXXXXX")
trap 'rm -rf "$dir"' EXIT
make_file() { # ROWS FILE: participants of 400 trials; ratings 1 to 6, higher for the signal
    awk -v rows="$1" 'BEGIN {
        srand(7);
        print "trials.thisRepN,trials.thisTrialN,trials.thisN,image,target_present,key_resp.keys,key_resp.rt,confidence.response,participant,session";
        for (i = 0; i < rows; ++i) {
            present = rand() < 0.5; r = int(rand() * 4) + 1 + (present ? 2 : 0);
            printf "0,%d,%d,stim/img%03d.png,%d,%s,%.4f,%d,p%05d,001\n", i % 400, i % 400, i % 400, present, (r > 3 ? "y" : "n"), 0.3 + rand(), r, int(i / 400);
        }
    }' > "$2"
}
run() { # FILE: seconds and peak resident kilobytes of the count and summary
    /usr/bin/time -f "%e %M" "$sdtfit" rating --trials "$1" --stimulus target_present --signal 1 \
        --rating confidence.response --by participant --summary --equal 2>&1 >/dev/null | tail -1
}
for n in $((rows / 10)) "$rows"; do
    file="$dir/trials-$n.csv"
    make_file "$n" "$file"
    size=$(stat -c %s "$file")
    # Once to warm the page cache, as a file just written by an experiment is.
    run "$file" > /dev/null
    read -r seconds peak <<< "$(run "$file")"
    # The counting alone: the same file with one table for all, whose fit costs nothing.
    read -r count_seconds count_peak <<< "$(/usr/bin/time -f "%e %M" "$sdtfit" rating --equal --trials "$file" \
        --stimulus target_present --signal 1 --rating confidence.response 2>&1 >/dev/null | tail -1)"
    awk -v n="$n" -v size="$size" -v s="$seconds" -v peak="$peak" -v cs="$count_seconds" -v cpeak="$count_peak" 'BEGIN {
        printf "%d rows, %.0f MB: counted and reported in %.2f s (%.0f MB/s, peak %.1f MB);", n, size / 1e6, cs, size / 1e6 / cs, cpeak / 1024;
        printf " with %d tables fitted and summarised %.2f s (peak %.1f MB)\n", n / 400, s, peak / 1024;
    }'
    rm -f "$file"
done
