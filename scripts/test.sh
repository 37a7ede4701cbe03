#!/usr/bin/env bash
# Checks the layering, installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer, runs every test.
# With --tsan: a ThreadSanitizer build in build-tsan that runs the tests labelled "tsan".
# With --release: the optimized build (RelWithDebInfo) with its tests in build-release, running every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# An upward include is a design fault; it fails here, before anything is installed or built.
"$root/scripts/check-layers.sh" "$root"
"$root/scripts/deps.sh"
if [[ "${1:-}" == "--tsan" ]]; then
  # ThreadSanitizer excludes AddressSanitizer: its own tree, and only the tests labelled tsan.
  dir="${OSTREL_TSAN_BUILD:-$root/build-tsan}"
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_TSAN=ON -DOSTREL_SANITIZE=OFF -DOSTREL_TESTS=ON
  # TSAN_OPTIONS (with the suppressions of tests/tsan.supp) is part of each test's environment.
  export ALSOFT_DRIVERS=null
  cd "$dir"
  exec ctest --output-on-failure -L tsan -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 300
fi
if [[ "${1:-}" == "--release" ]]; then
  # What a user who builds for speed runs: a test that leans on the sanitized build being slow
  # fails here.
  dir="${OSTREL_RELEASE_BUILD:-$root/build-release}"
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=ON
  export ALSOFT_DRIVERS=null
  cd "$dir"
  exec ctest --output-on-failure -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 300
fi
dir="${OSTREL_TEST_BUILD:-$root/build-asan}"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_TESTS=ON
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_init_order=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ALSOFT_DRIVERS=null
cd "$dir"
ctest --output-on-failure -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 300
