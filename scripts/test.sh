#!/usr/bin/env bash
# Checks the layering, installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer, runs every test.
# With --tsan: a ThreadSanitizer build in build-tsan that runs the tests labelled "tsan".
# With --release: the optimized build (RelWithDebInfo) with its tests in build-release, running every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
# An upward include is a design fault; it fails here, before anything is installed or built.
step "checking the layers (scripts/check-layers.sh)"
"$root/scripts/check-layers.sh" "$root"
step "installing what is missing (scripts/deps.sh)"
"$root/scripts/deps.sh"
if [[ "${1:-}" == "--tsan" ]]; then
  # ThreadSanitizer excludes AddressSanitizer: its own tree, and only the tests labelled tsan.
  dir="${OSTREL_TSAN_BUILD:-$root/build-tsan}"
  step "building $dir (ThreadSanitizer)"
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_TSAN=ON -DOSTREL_SANITIZE=OFF -DOSTREL_TESTS=ON
  # TSAN_OPTIONS (with the suppressions of tests/tsan.supp) is part of each test's environment.
  export ALSOFT_DRIVERS=null
  cd "$dir"
  step "running the tests labelled tsan in $dir"
  ctest --output-on-failure -L tsan -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 300
  exit 0
fi
if [[ "${1:-}" == "--release" ]]; then
  # What a user who builds for speed runs: a test that leans on the sanitized build being slow
  # fails here.
  # The benchmarks are compiled here too (never run), so a changed signature cannot break them unseen.
  dir="${OSTREL_RELEASE_BUILD:-$root/build-release}"
  step "building $dir (optimized, with the benchmarks)"
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=ON -DOSTREL_BENCH=ON
  export ALSOFT_DRIVERS=null
  cd "$dir"
  step "running the tests in $dir"
  ctest --output-on-failure -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 300
  exit 0
fi
dir="${OSTREL_TEST_BUILD:-$root/build-asan}"
step "building $dir (AddressSanitizer + UndefinedBehaviorSanitizer)"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_TESTS=ON
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_init_order=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ALSOFT_DRIVERS=null
cd "$dir"
step "running the tests in $dir"
ctest --output-on-failure -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 300
