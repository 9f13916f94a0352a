#!/usr/bin/env bash
# Packs the build tree as the Debian package (cpack, as the package target of the release build
# does, without building anything) and runs lintian on it. Errors and warnings fail, except the
# warnings named below, which are kept on purpose. Needs lintian, dpkg-shlibdeps and file
# (scripts/install-deps.sh installs them); exits 77 (skipped) without them.
set -uo pipefail
build=$1
for tool in lintian dpkg-shlibdeps file; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Warnings kept:
#   initial-upload-closes-no-bugs: Debian's archive wants a first upload to close the bug that
#   announced the package (an ITP); this package is not uploaded to Debian, so there is none.
kept="initial-upload-closes-no-bugs"

if ! cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    exit 1
fi
deb=$(ls "$out"/*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB; Depends: $(dpkg-deb -f "$deb" Depends)"
lintian --fail-on error,warning ${kept:+--suppress-tags "$kept"} --info --tag-display-limit 0 "$deb"
