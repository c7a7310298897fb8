#!/usr/bin/env bash
# Sets everything up, checks the formatting, builds, and runs every test: the release build's
# suites, then the same suites built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, with short libFuzzer runs; with TESSAPHONE_WINDOWS=1 also the Windows
# deliverables built with MinGW-w64 and tested under Wine. `scripts/test.sh --quick` stops after
# the release build's tests.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
if [ "${1:-}" = "--quick" ]; then
    quick=1
    shift
fi

jobs="${JOBS:-$(nproc)}"

scripts/setup.sh
# The code must be formatted before anything is built (clang-format with .clang-format).
scripts/check-format.sh
scripts/build.sh "$@"
ctest --test-dir build --output-on-failure --parallel "$jobs"

if [ "$quick" = 1 ]; then
    exit 0
fi

# Sanitizer build of the suites that run our own code in-process (the host-side module tests
# and the filter design's accuracy suite run in the release build only), plus the fuzz
# targets as libFuzzer programs. Optimised lightly, with line tables for the reports.
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_C_FLAGS_SANITIZE="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" \
    -DTESSAPHONE_SANITIZE=ON -DTESSAPHONE_FUZZ=ON -DTESSAPHONE_BUILD_BENCHMARKS=OFF \
    -DTESSAPHONE_BUILD_HOST_TESTS=OFF -DTESSAPHONE_BUILD_FILTER_TOOLS=OFF
cmake --build build-sanitize --parallel "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizer/lsan.supp:print_suppressions=0"
export LSAN_OPTIONS
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$(pwd)/tests/sanitizer/ubsan.supp"
ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"

# The Windows deliverables: the libraries from Debian's sources (built once, kept in
# build-windows/deps), the project with MinGW-w64, its tests under Wine. Not by default: from a
# cold start it adds about half an hour.
if [ "${TESSAPHONE_WINDOWS:-0}" = 1 ]; then
    JOBS="$jobs" scripts/build-windows.sh
    scripts/test-windows.sh
fi
