#!/bin/sh
# Builds the coverage simulation in the benchmark build (optimised) and prints its table.
#   bench/coverage.sh [REPLICATES [SEED]]     (default 2000 replicates per design)
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench
cmake --build --preset bench --target sdt_coverage
exec build/bench/bench/sdt_coverage "$@"
