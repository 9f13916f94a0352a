#!/usr/bin/env bash
# The bash completion of sdtfit, ordavin and borvane: what it offers after each kind of word.
# Needs bash-completion (scripts/install-deps.sh installs it); exits 77 (skipped) without it.
set -uo pipefail
completion=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed: skipped"; exit 77; }
# shellcheck disable=SC1090
source "$framework"
source "$completion"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir participants
touch p01.in p02.rating.in p03.conditions.in notes.txt

failures=0
# expect LINE WANT: completing LINE (the cursor at its end) offers the words of WANT, in any order.
expect()
{
    local line=$1 want=$2
    read -ra COMP_WORDS <<< "$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | xargs)
    want=$(printf '%s\n' $want | sort | xargs)
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' offers '$got', not '$want'"
        failures=$((failures + 1))
    fi
}

expect "sdtfit " "rating conditions compare metad"
expect "sdtfit co" "conditions compare"
expect "sdtfit compare " "rating conditions"
expect "sdtfit --json " "rating conditions compare metad"
expect "sdtfit rating --e" "--equal"
expect "sdtfit rating --" "--equal --unequal --details --json --csv --summary --models --model --pad --pairs --bootstrap --seed --help --version"
expect "sdtfit rating --model " "ev uv dpsd mixture 2ht 2ht-equal"
expect "sdtfit rating --model 2" "2ht 2ht-equal"
# Data files: the .in files and the folders, not the notes.
expect "sdtfit rating " "p01.in p02.rating.in p03.conditions.in participants"
expect "sdtfit rating p01.in --csv p0" "p01.in p02.rating.in p03.conditions.in"
expect "sdtfit compare rating p01.in " "p01.in p02.rating.in p03.conditions.in participants"
expect "ordavin " "p01.in p02.rating.in p03.conditions.in participants"
expect "borvane --v" "--version"
# A folder without .in files offers all its files.
touch participants/p04.txt
expect "sdtfit rating participants/" "participants/p04.txt"

# An option with values is one line in the completion; the rest follows from it.
_sdtfit_option_values[--model]="ev uv"
expect "sdtfit rating --m" "--model --models"
expect "sdtfit rating --model " "ev uv"
expect "sdtfit rating --model ev " "p01.in p02.rating.in p03.conditions.in participants"
expect "sdtfit --model ev " "rating conditions compare metad"

if [ "$failures" -gt 0 ]; then
    echo "$failures completion cases failed"
    exit 1
fi
echo "completion: all cases offer what they should"
