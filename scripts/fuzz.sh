#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, leak
# checking) in build/fuzz and runs each for a bounded time from its seed corpus in fuzz/corpus/.
# Fails on the first finding; the input that caused it is left in build/fuzz/findings/.
#   SDT_FUZZ_SECONDS   seconds per target (default 48: five targets in the four minutes four had)
#   SDT_FUZZ_TARGETS   the targets to run (default: all five)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${SDT_FUZZ_SECONDS:-48}
targets=${SDT_FUZZ_TARGETS:-"fuzz_data_file fuzz_integer fuzz_report_format fuzz_runs fuzz_trials"}
build=build/fuzz
cxx=$(command -v clang++-14 || command -v clang++)

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSDT_BUILD_FUZZ=ON -DSDT_BUILD_UI=OFF -DSDT_BUILD_TESTS=OFF -DSDT_BUILD_BENCH=OFF -DSDT_LTO=OFF \
    -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

mkdir -p "$build/findings"
for target in $targets; do
    echo "=== $target: ${seconds}s"
    # A scratch corpus, so that the inputs the run finds do not pile up in the repository.
    work="$build/corpus/$target"
    rm -rf "$work"
    mkdir -p "$work"
    cp fuzz/corpus/"$target"/* "$work"/
    # Small inputs keep each run fast; rss_limit_mb catches an input that exhausts memory.
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ASAN_OPTIONS=detect_leaks=1 \
        "$build/fuzz/$target" "$work" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$build/findings/$target-" -print_final_stats=1 \
        2>"$build/$target.log" || {
        tail -60 "$build/$target.log"
        echo "=== $target: finding saved under $build/findings/" >&2
        exit 1
    }
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$build/$target.log" || true
done
echo "=== fuzzing: no findings"
