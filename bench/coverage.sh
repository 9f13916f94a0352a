#!/bin/sh
# Builds the coverage simulation in the release build and prints its table.
#   bench/coverage.sh [REPLICATES [SEED]]     (default 2000 replicates per design)
set -eu
cd "$(dirname "$0")/.."
cmake --preset release
cmake --build --preset release --target sdt_coverage
exec build/release/bench/sdt_coverage "$@"
