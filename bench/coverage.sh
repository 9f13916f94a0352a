#!/bin/sh
# Builds the coverage simulation in the benchmark build (optimised) and prints its table.
#   bench/coverage.sh [REPLICATES [SEED [BOOTSTRAP_TABLES]]]
# (default 2000 replicates per design, each with a parametric bootstrap of 200 tables; 0 leaves
# the bootstrap out)
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench
cmake --build --preset bench --target sdt_coverage
exec build/bench/bench/sdt_coverage "$@"
