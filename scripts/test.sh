#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer, runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
dir="${OSTREL_TEST_BUILD:-$root/build-asan}"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_TESTS=ON
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ALSOFT_DRIVERS=null
cd "$dir"
ctest --output-on-failure -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 300
