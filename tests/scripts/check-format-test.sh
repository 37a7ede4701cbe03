#!/usr/bin/env bash
# Runs scripts/check-format.sh on a tiny git tree with the project's .clang-format: a formatted
# tree passes, a tree with one misformatted file fails naming that file alone, and --fix mends it.
# Usage: check-format-test.sh PATH/TO/check-format.sh PATH/TO/.clang-format
set -uo pipefail
check="${1:?usage: check-format-test.sh PATH/TO/check-format.sh PATH/TO/.clang-format}"
style="${2:?usage: check-format-test.sh PATH/TO/check-format.sh PATH/TO/.clang-format}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$work" && git init -q . && cp "$style" .clang-format
mkdir -p lib
printf 'int good(int a)\n{\n    return a + 1;\n}\n' > lib/Good.cpp
printf 'int bad( int a ) { return a+1; }\n' > lib/Bad.cpp
printf 'int untracked( int a ) { return a+1; }\n' > Untracked.cpp
git add .clang-format lib/Good.cpp

bash "$check" "$work" > out.txt 2>&1 || fail "a formatted tree was refused: $(cat out.txt)"

git add lib/Bad.cpp
if bash "$check" "$work" > out.txt 2>&1; then
  fail "a misformatted file passed"
fi
grep -q "lib/Bad.cpp" out.txt || fail "the misformatted file is not named: $(cat out.txt)"
grep -q "Good.cpp\|Untracked.cpp" out.txt && fail "a formatted or untracked file was named: $(cat out.txt)"

bash "$check" --fix "$work" > out.txt 2>&1 || fail "--fix failed: $(cat out.txt)"
bash "$check" "$work" > out.txt 2>&1 || fail "the tree still differs after --fix: $(cat out.txt)"

[ "$failures" -eq 0 ] && echo "check-format: every case gave the expected verdict"
exit $((failures > 0))
