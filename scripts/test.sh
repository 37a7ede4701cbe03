#!/usr/bin/env bash
# Checks the layering, installs what is missing, builds the optimized tree with its tests in
# build-release and runs every test.
# With --asan: every test under AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan.
# With --tsan: a ThreadSanitizer build in build-tsan that runs the tests labelled "tsan".
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
# An upward include is a design fault; it fails here, before anything is installed or built.
step "checking the layers (scripts/check-layers.sh)"
"$root/scripts/check-layers.sh" "$root"
step "installing what is missing (scripts/deps.sh)"
"$root/scripts/deps.sh"
# A file that differs from .clang-format fails here too, before the build.
step "checking the formatting (scripts/check-format.sh)"
"$root/scripts/check-format.sh" "$root"
if [[ "${1:-}" == "--tsan" ]]; then
  # ThreadSanitizer excludes AddressSanitizer: its own tree, and only the tests labelled tsan.
  dir="${OSTREL_TSAN_BUILD:-$root/build-tsan}"
  step "building $dir (ThreadSanitizer)"
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_TSAN=ON -DOSTREL_SANITIZE=OFF -DOSTREL_TESTS=ON
  # TSAN_OPTIONS (with the suppressions of tests/tsan.supp) is part of each test's environment.
  export ALSOFT_DRIVERS=null
  cd "$dir"
  step "running the tests labelled tsan in $dir"
  ctest --output-on-failure -L tsan -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 900
  exit 0
fi
if [[ "${1:-}" == "--asan" ]]; then
  # Every test under AddressSanitizer + UndefinedBehaviorSanitizer, in its own tree. It costs several
  # times the optimized run, so CI leaves it to a person, before a merge that touches memory.
  dir="${OSTREL_TEST_BUILD:-$root/build-asan}"
  step "building $dir (AddressSanitizer + UndefinedBehaviorSanitizer)"
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_TESTS=ON
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_init_order=1:intercept_tls_get_addr=0:handle_abort=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export ALSOFT_DRIVERS=null
  cd "$dir"
  step "running the tests in $dir"
  ctest --output-on-failure -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 900
  exit 0
fi
# The libraries and programs as a user builds them (the flags of scripts/run.sh, so after it they
# come from the compiler cache), with the tests and the benchmarks (compiled, never run here).
dir="${OSTREL_RELEASE_BUILD:-$root/build-release}"
step "building $dir (optimized, with the tests and the benchmarks)"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=ON -DOSTREL_BENCH=ON
export ALSOFT_DRIVERS=null
cd "$dir"
step "running the tests in $dir"
ctest --output-on-failure -j "${OSTREL_TEST_JOBS:-$(nproc)}" --timeout 900
