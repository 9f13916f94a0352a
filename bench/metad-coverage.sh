#!/bin/sh
# Builds the meta-d' coverage simulation in the benchmark build (optimised) and prints its table:
# how often the 95% profile interval of the M-ratio covers 1 in tables simulated with
# meta-d' = d'.
#   bench/metad-coverage.sh [REPLICATES [SEED]]     (default 1000 replicates per design)
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench
cmake --build --preset bench --target sdt_metad_coverage
exec build/bench/bench/sdt_metad_coverage "$@"
