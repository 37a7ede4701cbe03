#!/usr/bin/env bash
# Runs scripts/check-test-names.py on planted test files: each pair that defines one name at its
# top level fails naming both files, whichever compiled unit the two would fall into; names that
# may be defined twice (overloads, declarations, names inside bodies, in comments or strings, the
# same alias) pass.
# Usage: check-test-names-test.sh PATH/TO/check-test-names.py
set -uo pipefail
check="${1:?usage: check-test-names-test.sh PATH/TO/check-test-names.py}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every case shares this file, which clashes with none of them.
cat > "$work/Base.cpp" <<'CPP'
#include <gtest/gtest.h>
#include <string>
namespace fs = std::filesystem;
using ostrel::test::ProgramRun;
namespace {
class Recorder;
struct Sample {
    int value = 0;
    void run();
};
void Sample::run() {}
using Clock = std::chrono::steady_clock;
constexpr int kLimit = 3;
enum class Mode { Fast, Slow };
enum Colour { Red, Green };
std::string page(const std::string& script) { return "<p>" + script; }
int twice(int value) { return 2 * value; }
auto square = [](int v) { struct Inner { int x; }; return v * v; };
const char* kText = R"(struct Hidden { int a; }; int kHidden = 1;)";
// struct Commented {};
} // namespace
namespace ostrel::test {
class Helper {};
}
#define OSTREL_BASE_MACRO(x) ((x) + 1)
TEST(BaseTest, Runs)
{
    struct Local { int kLimit; };
    int twice = 0;
    EXPECT_EQ(twice, 0);
}
CPP

expect() {
  local verdict="$1" name="$2" body="$3"
  printf '%s\n' "$body" > "$work/$name.cpp"
  if python3 "$check" --root "$work" --binary planted "$work/Base.cpp" "$work/$name.cpp" > "$work/out.txt" 2>&1; then
    [ "$verdict" = pass ] || fail "$name: a clash passed"
  else
    if [ "$verdict" = pass ]; then
      fail "$name: refused: $(cat "$work/out.txt")"
    else
      grep -q "$name.cpp" "$work/out.txt" && grep -q "Base.cpp" "$work/out.txt" \
        || fail "$name: both files are not named: $(cat "$work/out.txt")"
    fi
  fi
  rm -f "$work/$name.cpp"
}

expect clash StructTwice 'namespace { struct Sample { int other; }; }'
expect clash FunctionTwice 'namespace { std::string page(const std::string& html) { return html; } }'
expect clash ConstantTwice 'namespace { constexpr auto kLimit = std::chrono::seconds(90); }'
expect clash TestTwice 'TEST(BaseTest, Runs) {}'
expect clash EnumeratorAsConstant 'namespace { const int Green = 2; }'
expect clash AliasOfAnotherType 'namespace { using Clock = std::chrono::system_clock; }'
expect clash MacroOfAnotherBody '#define OSTREL_BASE_MACRO(x) ((x) + 2)'
expect clash ClassInANamedNamespace 'namespace ostrel::test { struct Helper { int x; }; }'
expect clash LambdaTwice 'namespace { auto square = [](double v) { return v; }; }'
expect clash TableOfCasesTwice 'namespace { struct Case { int a; } kText[] = {{1}}; }'

expect pass OverloadOfAnotherType 'namespace { int twice(double value) { return 2; } }'
expect pass DeclaredOnly 'namespace { class Recorder; struct Sample; }'
expect pass SameAlias 'namespace fs = std::filesystem; using ostrel::test::ProgramRun; namespace { using Clock = std::chrono::steady_clock; }'
expect pass SameMacro '#define OSTREL_BASE_MACRO(x) ((x) + 1)'
expect pass NamesInBodies 'TEST(OtherTest, Runs) { struct Sample { int kLimit; }; int page = 1; }
namespace { struct Other { int twice(int value) { return value; } static constexpr int kLimit = 1; }; }'
expect pass NamesInCommentsAndStrings '/* struct Sample {}; */ namespace { const char* kOther = "int kLimit = 1;"; }'
expect pass AnotherNamespace 'namespace ostrel::other { struct Helper {}; constexpr int kLimit = 1; }'
expect pass ScopedEnumValues 'namespace { constexpr int Fast = 1; }'

[ "$failures" -eq 0 ] && echo "check-test-names: every case gave the expected verdict"
exit $((failures > 0))
