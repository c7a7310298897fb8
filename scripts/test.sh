#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the release build's suites, then the same
# suites built with clang under AddressSanitizer and UndefinedBehaviorSanitizer, with short
# libFuzzer runs. `scripts/test.sh --quick` skips the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
if [ "${1:-}" = "--quick" ]; then
    quick=1
    shift
fi

jobs="${JOBS:-$(nproc)}"

scripts/setup.sh
scripts/build.sh "$@"
ctest --test-dir build --output-on-failure --parallel "$jobs"

if [ "$quick" = 1 ]; then
    exit 0
fi

# Sanitizer build: every test, plus the fuzz targets as libFuzzer programs.
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSAPHONE_SANITIZE=ON -DTESSAPHONE_FUZZ=ON -DTESSAPHONE_BUILD_BENCHMARKS=OFF
cmake --build build-sanitize --parallel "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"
