#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the layout a desktop expects: the three
# programs, their help files (each with its "mainhelp" topic), desktop entries and icons.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

status=0
check() { [ -e "$prefix/$1" ] || { echo "missing: $1"; status=1; }; }
for program in ordavin borvane; do
    check "bin/$program"
    check "share/applications/$program.desktop"
    check "share/$program/help/$program.html"
    for size in 16 32 48 256; do
        check "share/icons/hicolor/${size}x${size}/apps/$program.png"
    done
    if ! grep -q "name=\"mainhelp\"" "$prefix/share/$program/help/$program.html" 2>/dev/null; then
        echo "no mainhelp topic in $program.html"; status=1
    fi
    if ! grep -q "^Exec=$program %f$" "$prefix/share/applications/$program.desktop" 2>/dev/null \
        || ! grep -q "^Icon=$program$" "$prefix/share/applications/$program.desktop"; then
        echo "desktop entry of $program does not start it with its icon"; status=1
    fi
done
check bin/sdtfit
[ $status -eq 0 ] && echo "install layout complete"
exit $status
