#!/usr/bin/env bash
# The windowed programs where no window system can be reached (over ssh, in a terminal without
# one): --version and --help answer as ever, on standard output with status 0; anything else says
# that the window system could not be reached, in one line on standard error, with status 1, as
# the manual pages say (Qt alone would abort with status 134).
#   check-no-display.sh ORDAVIN BORVANE
set -uo pipefail
status=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"

fail() { echo "$*"; status=1; }
# PROGRAM NAME EXPECTED-STATUS ARGS...: runs it with no display and no platform named.
run() {
    local program=$1 expected=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch/runtime" \
        HOME="$scratch" timeout 60 "$program" "$@" > "$scratch/out" 2> "$scratch/err"
    local got=$?
    [ "$got" -eq "$expected" ] || fail "$(basename "$program") $*: status $got, not $expected: $(cat "$scratch/err")"
}

for program in "$@"; do
    name=$(basename "$program")
    title=${name^}
    run "$program" 0 --version
    grep -qx "$title Version 1, January,\{0,1\} 2002" "$scratch/out" \
        || fail "$name --version printed: $(cat "$scratch/out")"
    [ -s "$scratch/err" ] && fail "$name --version wrote on standard error: $(cat "$scratch/err")"
    for help in --help -h --help-all; do
        run "$program" 0 "$help"
        grep -q "^Usage: .*$name \[options\] FILE$" "$scratch/out" \
            || fail "$name $help printed: $(cat "$scratch/out")"
        grep -q -- "--version  *Displays version information" "$scratch/out" \
            || fail "$name $help lacks --version: $(cat "$scratch/out")"
    done
    # A -- ends the options: what follows is a file name, which needs the window.
    for args in "" "data.in" "-- --version"; do
        # shellcheck disable=SC2086
        run "$program" 1 $args
        [ "$(wc -l < "$scratch/err")" -eq 1 ] \
            && grep -q "^$name: the window system could not be reached: no display is set" "$scratch/err" \
            || fail "$name $args said: $(cat "$scratch/err")"
        [ -s "$scratch/out" ] && fail "$name $args wrote on standard output: $(cat "$scratch/out")"
    done
    # A display that is named but does not answer.
    DISPLAY=:9999 XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch" timeout 60 "$program" \
        > /dev/null 2> "$scratch/err"
    got=$?
    [ "$got" -eq 1 ] && grep -qx "$name: the window system could not be reached: could not connect to display :9999" "$scratch/err" \
        || fail "$name with DISPLAY=:9999: status $got: $(cat "$scratch/err")"
done
[ $status -eq 0 ] && echo "both programs answer without a display"
exit $status
