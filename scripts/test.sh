#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: once in the Debug build with
# warnings as errors, once under AddressSanitizer and UndefinedBehaviorSanitizer; in between it runs
# each fuzz target for a bounded time (scripts/fuzz.sh; SDT_FUZZ_SECONDS, 60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
    echo "=== $1: configure and build"
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$jobs"
    echo "=== $1: tests"
    ctest --preset "$1" -j "$jobs"
}

run_suite dev
echo "=== fuzz"
scripts/fuzz.sh
# The sanitizer suite runs last, so its summary closes the output.
run_suite asan
