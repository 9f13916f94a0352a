#!/usr/bin/env bash
# The rate and peak memory of counting a 10-million-row trial file (about 400 MB, PsychoPy's
# columns) with sdtfit, from the disk into one rating table per participant and their summary:
# the issue asks for one pass at 50 MB/s or more with memory that does not grow with the rows.
# Also a file of a tenth the rows, to show the memory does not grow with them; and a header far
# wider than its rows (10,000 columns over 10,000 rows of 6 bytes, 40,000 over 20,000), to show it
# follows the columns used, not the header's width.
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
# A header far wider than its rows (a file cut short after its header's line, a delimiter that
# is not the header's): every row lacks fields, so no table is made (exit status 2), and what
# the reading holds must not grow with the header's width times the rows.
make_wide() { # COLUMNS ROWS FILE: the mapped columns first, rows of 6 bytes
    awk -v columns="$1" -v rows="$2" 'BEGIN {
        printf "stim,r,who";
        for (i = 4; i <= columns; ++i) printf ",c%d", i;
        print "";
        for (i = 0; i < rows; ++i) printf "%s,%d,p\n", (i % 2 ? "s" : "n"), 1 + int(i / 2) % 2;
    }' > "$3"
}
for size in "10000 10000" "40000 20000"; do
    read -r columns n <<< "$size"
    file="$dir/wide-$columns.csv"
    make_wide "$columns" "$n" "$file"
    read -r seconds peak <<< "$( { /usr/bin/time -f "%e %M" "$sdtfit" rating --trials "$file" \
        --stimulus stim --signal s --rating r --by who --summary 2>&1 >/dev/null || true; } | tail -1)"
    awk -v c="$columns" -v n="$n" -v s="$seconds" -v peak="$peak" 'BEGIN {
        printf "a header of %d columns over %d rows of 6 bytes: read in %.2f s (peak %.1f MB)\n", c, n, s, peak / 1024;
    }'
    rm -f "$file"
done
