#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang-16 (AddressSanitizer + UndefinedBehavior-
# Sanitizer) in build-fuzz and runs one of them.
# Usage: scripts/fuzz.sh TARGET [SECONDS]   (600 seconds when not given)
#        scripts/fuzz.sh TARGET FILE...     (runs each input once, as the fuzzer ran it)
# TARGET is one of: glbatch nr_decode image zip http_cache account_json channel_json.
# The run reads the committed seeds of tests/fuzz/corpus/TARGET and keeps what it adds in
# build-fuzz/corpus/TARGET; a crash is written to build-fuzz/crashes/TARGET/. Every input of a
# target stands alone (a target that keeps a world rebuilds it for each input), so a crash replays
# from its file by the second form. Once fixed, copy the crash input into tests/fuzz/corpus/TARGET,
# where the test fuzz_replay_TARGET replays it; an input whose fix has not landed yet waits in
# tests/fuzz/pending/TARGET (a disabled test).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ $# -lt 1 ]]; then
  sed -n '2,13p' "$0" >&2
  exit 2
fi
target="$1"
seconds="${2:-600}"
replay=()
if [[ $# -ge 2 && ! "$2" =~ ^[0-9]+$ ]]; then
  replay=("${@:2}")
  for input in "${replay[@]}"; do
    [[ -f "$input" ]] || { echo "fuzz: no input file $input" >&2; exit 2; }
  done
fi
if [[ ! -f "$root/tests/fuzz/$target.cpp" ]]; then
  echo "fuzz: no target $target (tests/fuzz/$target.cpp)" >&2
  exit 2
fi
# clang-16 and its sanitizer runtime (libFuzzer) are needed here only, so only here installed.
"$root/scripts/deps.sh" clang-16 libclang-rt-16-dev

dir="${OSTREL_FUZZ_BUILD:-$root/build-fuzz}"
# Optimised, with line tables for the reports' stacks.
CC=clang-16 CXX=clang++-16 OSTREL_BUILD_TARGETS="${target}_fuzz" "$root/scripts/build.sh" "$dir" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-gline-tables-only -DCMAKE_CXX_FLAGS=-gline-tables-only \
  -DOSTREL_SANITIZE=ON -DOSTREL_FUZZ=ON -DOSTREL_TESTS=ON

corpus="$dir/corpus/$target"
crashes="$dir/crashes/$target"
mkdir -p "$corpus" "$crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-suppressions=$root/tests/ubsan.supp:print_stacktrace=1:halt_on_error=1}"
export ALSOFT_DRIVERS=null EGL_PLATFORM=surfaceless OSTREL_SOURCE_DIR="$root"
# Reports name functions and lines when a symbolizer is at hand (Debian's llvm-symbolizer).
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" ]] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
fi
if [[ ${#replay[@]} -gt 0 ]]; then
  exec "$dir/tests/fuzz/${target}_fuzz" "${replay[@]}"
fi
# One core per run: the machine may run several.
exec "$dir/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$corpus" "$root/tests/fuzz/corpus/$target"
