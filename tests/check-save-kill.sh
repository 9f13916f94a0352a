#!/usr/bin/env bash
# Kills saves of a large file at random moments (kill -9) and checks after each kill that no text
# was lost: the file holds the whole old text or the whole new one, or a copy beside it
# (.NAME.sdt-backup-XXXXXX, which the next open offers) holds the whole old text. The file has a
# second name, so every save writes it in place after keeping a copy, the path that can lose text
# if anything can. Each kill lands somewhere in the save's duration, measured first.
#
#   tests/check-save-kill.sh PROBE [MEGABYTES [KILLS [FOLDER]]]
#
# PROBE is build/*/tests/save_kill_probe; 16 MB and 100 kills by default; FOLDER (default: a new
# one under TMPDIR) must be on the file system to test. Prints the tally; exit status 1 when any
# text was lost or a kept copy was incomplete.
set -euo pipefail
probe=$1
megabytes=${2:-16}
kills=${3:-100}
work=$(mktemp -d "${4:-${TMPDIR:-/tmp}}/save-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Two texts of different lengths, different in every line.
bytes=$((megabytes * 1048576))
(yes "1 2 3 4 5 6 7 8 9 10 old text of the file" || true) | head -c "$bytes" >"$work/a.txt"
(yes "10 9 8 7 6 5 4 3 2 1 the new text, a little shorter" || true) | head -c $((bytes - 4096)) >"$work/b.txt"
target=$work/data.in
cp "$work/a.txt" "$target"
ln "$target" "$work/other-name.in"

# One whole save, to know how long the kills' moments should spread over.
start=$(date +%s%N)
"$probe" "$target" "$work/b.txt" >/dev/null
"$probe" "$target" "$work/a.txt" >/dev/null
save_ns=$((($(date +%s%N) - start) / 2))

old=$work/a.txt
new=$work/b.txt
kept_old=0 kept_new=0 from_copy=0 copy_beside_new=0 copy_beside_old=0 lost=0 incomplete=0 strays=0
for ((i = 1; i <= kills; i++)); do
    # A moment from the start to a little past the measured end of the save, drawn before the
    # save starts so that drawing it takes none of the save's time.
    delay=$(awk -v ns="$save_ns" -v r="$RANDOM$RANDOM" 'BEGIN { srand(r); printf "%.6f", rand() * 1.1 * ns / 1e9 }')
    "$probe" "$target" "$new" >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    copies=()
    for copy in "$work"/.data.in.sdt-backup-*; do
        [ -e "$copy" ] && copies+=("$copy")
    done
    for copy in "${copies[@]}"; do
        if ! cmp -s "$copy" "$old"; then
            incomplete=$((incomplete + 1))
            echo "kill $i: the kept copy $(basename "$copy") is not the whole old text" >&2
        fi
    done
    for stray in "$work"/.sdt-save-*; do
        [ -e "$stray" ] && strays=$((strays + 1)) && rm -f "$stray"
    done
    if cmp -s "$target" "$old"; then
        kept_old=$((kept_old + 1))
        [ ${#copies[@]} -gt 0 ] && copy_beside_old=$((copy_beside_old + 1))
    elif cmp -s "$target" "$new"; then
        kept_new=$((kept_new + 1))
        [ ${#copies[@]} -gt 0 ] && copy_beside_new=$((copy_beside_new + 1))
        tmp=$old old=$new new=$tmp
    elif [ ${#copies[@]} -gt 0 ] && cmp -s "${copies[0]}" "$old"; then
        from_copy=$((from_copy + 1))
        # What the user's choice of the kept copy and a save would give: the old text back.
        cat "${copies[0]}" >"$target"
    else
        lost=$((lost + 1))
        echo "kill $i: the file holds $(stat -c %s "$target") bytes, neither text, and no copy holds the old one" >&2
        cat "$old" >"$target"
    fi
    rm -f "${copies[@]}"
done

echo "save of $megabytes MB in place: $((save_ns / 1000000)) ms; $kills kills"
echo "  file whole, old text:            $kept_old (a copy left beside it: $copy_beside_old)"
echo "  file whole, new text:            $kept_new (a copy left beside it: $copy_beside_new)"
echo "  file part-written, copy whole:   $from_copy"
echo "  text lost:                       $lost"
echo "  kept copies not whole:           $incomplete"
echo "  unfinished files left (.sdt-save-): $strays"
[ "$lost" -eq 0 ] && [ "$incomplete" -eq 0 ]
