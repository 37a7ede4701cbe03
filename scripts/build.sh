#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# OSTREL_BUILD_TARGETS (names separated by spaces) builds only those targets and what they need.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
# A clean clone in another folder still hits the same cache entries.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
# No mtime/ctime sloppiness: ccache's check for files changed while compiling is what keeps an
# edit made during a build from being cached under the new text with the old object.
# pch_defines and time_macros are what ccache needs to cache files compiled with the test
# binaries' precompiled headers.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
# The start-up scripts bundle npm packages pinned by package-lock.json; a fresh clone has
# none, and node_modules is not in git.
if [ -f "$root/package-lock.json" ]; then
  if [ ! -d "$root/node_modules" ] || [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
    step "installing the pinned npm packages (npm ci)"
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
step "configuring $dir (cmake)"
cmake -S "$root" -B "$dir" -G Ninja "$@"
jobs="${OSTREL_JOBS:-$(nproc)}"
targets=()
for target in ${OSTREL_BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
step "compiling $dir"
cmake --build "$dir" -j "$jobs" "${targets[@]}"
