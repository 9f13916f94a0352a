#!/usr/bin/env bash
# The installed files that make the programs a desktop's and a distribution's, each checked with
# the tool that reads it: desktop entries (desktop-file-validate), AppStream metadata (appstreamcli
# validate), the data-file types (update-mime-database), the manual pages (man) and their link to
# the programs. A check whose tool is missing says so and is left out (scripts/install-deps.sh
# installs them all); with none of them the test is skipped (77).
set -uo pipefail
build=$1
sdtfit=$2
version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null || exit 1
share=$prefix/share

status=0
checked=0
fail() { echo "FAIL: $*"; status=1; }
have() { command -v "$1" > /dev/null || { echo "left out: $1 is not installed"; return 1; }; }

programs=(sdtfit)
[ -e "$prefix/bin/ordavin" ] && programs+=(ordavin borvane)
types=()
[ -e "$share/mime/packages/sdt-programs.xml" ] \
    && mapfile -t types < <(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$share/mime/packages/sdt-programs.xml")

for program in "${programs[@]:1}"; do
    entry=$share/applications/$program.desktop
    if have desktop-file-validate; then
        checked=1
        # Hints count: a hint is a menu entry that shows twice, or a key that does nothing.
        out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
    fi
    # A double-click on a data file of the program's type starts it with the file.
    grep -q "^Exec=$program %f$" "$entry" || fail "$entry does not pass the file to $program"
    type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$entry")
    printf '%s\n' "${types[@]}" | grep -qx "$type" || fail "$entry: MimeType '$type' is not in sdt-programs.xml"

    metainfo=$share/metainfo/org.example.sdt.$program.metainfo.xml
    if [ ! -e "$metainfo" ]; then
        fail "no AppStream metadata for $program"
    else
        if have appstreamcli; then
            checked=1
            out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
        fi
        grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$metainfo" \
            || fail "$metainfo does not launch $program.desktop"
        grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "$metainfo does not provide $type"
        grep -q "<release version=\"$version\"" "$metainfo" \
            || fail "$metainfo has no release entry for version $version"
    fi
done

if [ ${#types[@]} -gt 0 ] && have update-mime-database; then
    checked=1
    # Any message (a wrong element, an unknown type) is a failure; the database is searched where
    # it is made, so that update-mime-database has no reason to say it is not.
    XDG_DATA_DIRS=$share:/usr/share update-mime-database "$share/mime" > "$prefix/mime.log" 2>&1 || fail "update-mime-database: $(cat "$prefix/mime.log")"
    [ -s "$prefix/mime.log" ] && fail "update-mime-database: $(cat "$prefix/mime.log")"
    for glob in "application/x-sdt-rating:\*.rating.in" "application/x-sdt-conditions:\*.conditions.in"; do
        grep -q ":$glob$" "$share/mime/globs2" || fail "the glob ${glob#*:} does not give ${glob%%:*}"
    done
fi

if have man; then
    checked=1
    for program in "${programs[@]}"; do
        page=$share/man/man1/$program.1.gz
        [ -e "$page" ] || { fail "no manual page $program.1.gz"; continue; }
        warnings=$(MANWIDTH=80 man -l --warnings -E UTF-8 "$page" 2>&1 > /dev/null)
        [ -z "$warnings" ] || fail "$program.1: $warnings"
        text=$(MANWIDTH=80 man -l -E UTF-8 "$page" 2> /dev/null)
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
            grep -q "^$section\$" <<< "$text" || fail "$program.1 has no $section section"
        done
    done
    # Every option sdtfit --help names is in its manual page.
    text=$(MANWIDTH=80 man -l -E UTF-8 "$share/man/man1/sdtfit.1.gz" 2> /dev/null)
    for option in $("$sdtfit" --help | grep -oE '^  (-h, )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*'); do
        grep -qE -- "^ {7}(-h, )?$option( |\$)" <<< "$text" \
            || fail "sdtfit.1 does not describe $option"
    done
fi

[ $checked -eq 1 ] || { echo "no tool to check the package files with: skipped"; exit 77; }
[ $status -eq 0 ] && echo "package files valid"
exit $status
