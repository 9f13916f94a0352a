#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Run as root on Debian 12; does nothing when everything is there already.
set -euo pipefail

# libbenchmark-dev is for the dev and bench presets, which build the benchmarks (SDT_BUILD_BENCH);
# a plain configure builds and installs the programs without it. libcsv-dev parses trial files. help2man makes sdtfit's manual
# page; file and dpkg-dev (dpkg-shlibdeps) are what CPack needs to make the Debian package; the
# tools of the last line check the package and its files in the tests, and acl (setfacl) gives the
# saved files' tests their access control lists.
packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libboost-math-dev nlohmann-json3-dev libcli11-dev libcsv-dev
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev fonts-dejavu-core poppler-utils
    clang-14 libclang-rt-14-dev
    help2man file dpkg-dev
    lintian appstream desktop-file-utils shared-mime-info bash-completion man-db acl
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
