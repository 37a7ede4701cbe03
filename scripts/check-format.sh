#!/usr/bin/env bash
# Fails, naming the files, when a C or C++ file in git differs from what clang-format makes of it
# with the tree's .clang-format. Usage: scripts/check-format.sh [--fix] [ROOT] (ROOT: a git work
# tree, this one by default); --fix rewrites the differing files in place.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
fix=0
if [[ "${1:-}" == "--fix" ]]; then
  fix=1
  shift
fi
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
command -v clang-format >/dev/null 2>&1 || { echo "check-format.sh: clang-format is missing (scripts/deps.sh installs it)" >&2; exit 1; }
step "listing the C and C++ files in git"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "$fix" = 1 ]; then
  step "formatting ${#files[@]} files"
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format -i
  exit 0
fi
step "comparing ${#files[@]} files with clang-format"
differing="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format --dry-run 2>&1 \
  | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)"
if [ -n "$differing" ]; then
  count="$(printf '%s\n' "$differing" | wc -l)"
  echo "check-format.sh: $count file(s) differ from .clang-format (scripts/check-format.sh --fix formats them):" >&2
  printf '  %s\n' $differing >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted as .clang-format says"
