#!/usr/bin/env python3
"""Finds names that two test files of one test binary both define at their top level.

Usage: scripts/check-test-names.py [--root DIR] [--binary NAME] FILE...

The test files of a binary compile eight to a unit, in the order they are found, so a name one
file defines at namespace scope (also inside an anonymous namespace, which the unit shares) must
not be defined by another file of the binary: whether the two files meet in one unit depends on
every other file, and adding one shifts them all. This check compares every pair, whatever unit
they fall into, and names both files of each clash; it exits with 1 when there is one.

What counts as a definition at the top level: a class, struct, union or enum (and the values of
an unscoped enum), a variable or constant, a function (by its parameter types: overloads differ),
an alias (a second alias of the same type is allowed), a test (TEST, TEST_F, TEST_P), a test
instantiation and a macro. Names in a named namespace are kept apart from those outside it.
"""

import os
import re
import sys

KEYWORD_TYPES = {
    "void", "bool", "char", "short", "int", "long", "float", "double", "unsigned", "signed", "auto",
    "const", "volatile", "constexpr", "constinit", "static", "inline", "extern", "thread_local",
    "mutable", "typename", "struct", "class", "enum", "union", "wchar_t", "char8_t", "char16_t",
    "char32_t", "size_t",
}
TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
INSTANTIATIONS = {"INSTANTIATE_TEST_SUITE_P", "INSTANTIATE_TEST_CASE_P", "INSTANTIATE_TYPED_TEST_SUITE_P"}
SKIPPED_STATEMENTS = {"static_assert", "using", "friend", "GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST",
                      "TYPED_TEST_SUITE", "TYPED_TEST_SUITE_P", "REGISTER_TYPED_TEST_SUITE_P"}

TOKEN = re.compile(r"""
    (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<number>\.?[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*)
  | (?P<punct>::|->|\.\.\.|[{}()\[\]<>;,=*&~:.+\-/%^|!?#@])
""", re.VERBOSE)


class Token:
    __slots__ = ("text", "line")

    def __init__(self, text, line):
        self.text = text
        self.line = line


def strip_source(text):
    """Comments, string and character literals out (a literal becomes "STR"); preprocessor lines
    out, the names of the macros they define kept with their line and body."""
    out = []
    macros = []
    i = 0
    n = len(text)
    line = 1
    at_line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            out.append(c)
            line += 1
            i += 1
            at_line_start = True
            continue
        if at_line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if at_line_start and c == "#":
            # A directive, with its continued lines.
            j = i
            directive = []
            while j < n:
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    directive.append(" ")
                    out.append("\n")
                    line += 1
                    j += 2
                    continue
                if text[j] == "\n":
                    break
                directive.append(text[j])
                j += 1
            body = "".join(directive)
            body = re.sub(r"/\*.*?\*/", " ", body)
            body = re.sub(r"//.*", "", body)
            found = re.match(r"#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)(.*)", body)
            if found:
                macros.append((found.group(1), " ".join(found.group(2).split()), line))
            i = j
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            newlines = text.count("\n", i, end)
            out.append("\n" * newlines)
            line += newlines
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            newlines = text.count("\n", i, end)
            out.append(" STR " + "\n" * newlines)
            line += newlines
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                elif text[j] == "\n":
                    break
                j += 1
            out.append(" STR ")
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out), macros


def tokenize(text):
    tokens = []
    line = 1
    position = 0
    for match in TOKEN.finditer(text):
        line += text.count("\n", position, match.start())
        position = match.start()
        tokens.append(Token(match.group(0), line))
    return tokens


def matching(tokens, start, open_text, close_text):
    """Index just past the bracket that closes tokens[start]."""
    depth = 0
    for k in range(start, len(tokens)):
        if tokens[k].text == open_text:
            depth += 1
        elif tokens[k].text == close_text:
            depth -= 1
            if depth == 0:
                return k + 1
    return len(tokens)


def skip_template_head(head):
    """head without a leading `template <...>` and attributes."""
    k = 0
    while k < len(head):
        if head[k].text == "template" and k + 1 < len(head) and head[k + 1].text == "<":
            depth = 0
            k += 1
            while k < len(head):
                if head[k].text in "<(":
                    depth += 1
                elif head[k].text in ">)":
                    depth -= 1
                    if depth == 0:
                        break
                k += 1
            k += 1
        elif head[k].text == "[" and k + 1 < len(head) and head[k + 1].text == "[":
            k = matching(head, k, "[", "]")
        elif head[k].text in ("alignas", "__attribute__") and k + 1 < len(head) and head[k + 1].text == "(":
            k = matching(head, k + 1, "(", ")")
        else:
            break
    return head[k:]


def parameter_types(tokens):
    """The types of a parameter list (the tokens between its parentheses), names and defaults out."""
    params = []
    current = []
    depth = 0
    for token in tokens + [Token(",", 0)]:
        if token.text in "(<[{":
            depth += 1
        elif token.text in ")>]}":
            depth -= 1
        if token.text == "," and depth == 0:
            words = [t.text for t in current]
            if "=" in words:
                words = words[:words.index("=")]
            # The name is the last word when something stands before it that is no mere keyword.
            if len(words) > 1 and re.match(r"[A-Za-z_]\w*$", words[-1]) and words[-1] not in KEYWORD_TYPES \
                    and words[-2] not in ("::", "struct", "class", "enum", "unsigned", "signed", "long", "short"):
                words = words[:-1]
            if words and words != ["void"]:
                params.append(" ".join(words))
            current = []
        else:
            current.append(token)
    return "(" + ", ".join(params) + ")"


class Definition:
    __slots__ = ("key", "shown", "line", "detail")

    def __init__(self, key, shown, line, detail=""):
        self.key = key
        self.shown = shown
        self.line = line
        self.detail = detail


def declarator_names(tokens, scope):
    """Variables and functions that a statement (a class body and initialisers left out) defines."""
    found = []
    depth = 0
    start = 0
    pieces = []
    for k, token in enumerate(tokens + [Token(",", 0)]):
        if token.text in "([{<":
            depth += 1
        elif token.text in ")]}>":
            depth -= 1
        if token.text == "," and depth <= 0:
            pieces.append(tokens[start:k])
            start = k + 1
            depth = 0
    for piece in pieces:
        name_index = None
        for k, token in enumerate(piece):
            if token.text in ("=", "[", "(", "{", ":"):
                name_index = k - 1
                break
        else:
            name_index = len(piece) - 1
        if name_index is None or name_index < 0:
            continue
        # operator functions: operator<<, operator==, operator() ...
        op = next((k for k, t in enumerate(piece[:name_index + 2]) if t.text == "operator"), None)
        if op is not None:
            paren = next((k for k in range(op + 2, len(piece)) if piece[k].text == "("), None)
            if paren is None:
                continue
            name = "operator" + "".join(t.text for t in piece[op + 1:paren])
            close = matching(piece, paren, "(", ")")
            found.append(Definition(scope + name + parameter_types(piece[paren + 1:close - 1]), name, piece[op].line))
            continue
        name = piece[name_index]
        if not re.match(r"[A-Za-z_]\w*$", name.text) or name.text in KEYWORD_TYPES:
            continue
        # A member defined outside its class (Foo::bar) belongs to the class.
        if name_index > 0 and piece[name_index - 1].text == "::":
            continue
        after = piece[name_index + 1].text if name_index + 1 < len(piece) else ""
        if after == "(":
            close = matching(piece, name_index + 1, "(", ")")
            found.append(Definition(scope + name.text + parameter_types(piece[name_index + 2:close - 1]), name.text,
                                    name.line))
        else:
            found.append(Definition(scope + name.text, name.text, name.line))
    return found


def definitions(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        text, macros = strip_source(source.read())
    tokens = tokenize(text)
    result = [Definition("#define " + name, name + " (macro)", line, body) for name, body, line in macros]
    # Each entry: the scope's name ("" outside named namespaces; anonymous namespaces add nothing).
    scopes = [""]
    k = 0
    head = []
    n = len(tokens)
    while k < n:
        token = tokens[k]
        if token.text == "}":
            if len(scopes) > 1:
                scopes.pop()
            head = []
            k += 1
            continue
        if token.text == ";":
            result.extend(statement(head, None, [], scopes[-1]))
            head = []
            k += 1
            continue
        if token.text != "{":
            head.append(token)
            k += 1
            continue
        # A brace at namespace scope: a namespace, a linkage block, or a body.
        words = [t.text for t in head]
        if words and words[0] == "inline":
            words = words[1:]
        if words and words[0] == "namespace":
            named = "".join(w for w in words[1:] if w != "inline")
            scopes.append(scopes[-1] + (named + "::" if named else ""))
            head = []
            k += 1
            continue
        if words[:2] == ["extern", "STR"] and len(words) == 2:
            scopes.append(scopes[-1])
            head = []
            k += 1
            continue
        end = matching(tokens, k, "{", "}")
        body = tokens[k + 1:end - 1]
        stripped = skip_template_head(head)
        lead = [t.text for t in stripped]
        depth = 0
        initialiser = False
        for word in lead:
            if word in "([":
                depth += 1
            elif word in ")]":
                depth -= 1
            elif word == "=" and depth == 0:
                initialiser = True
        is_type = bool(lead) and lead[0] in ("class", "struct", "union", "enum") and "(" not in lead
        if initialiser or is_type:
            # Declarators (or the rest of an initialiser) follow, up to the semicolon.
            tail = []
            k = end
            while k < n and tokens[k].text != ";":
                if tokens[k].text in "{(":
                    close = matching(tokens, k, tokens[k].text, "}" if tokens[k].text == "{" else ")")
                    tail.extend(tokens[k:close])
                    k = close
                    continue
                tail.append(tokens[k])
                k += 1
            result.extend(statement(head, body if is_type else None, tail if is_type else [], scopes[-1]))
            head = []
            k += 1
            continue
        # A function's body, or a test's.
        result.extend(statement(head, None, [], scopes[-1]))
        head = []
        k = end
    return result


def statement(head, type_body, declarators, scope):
    head = skip_template_head(head)
    if not head:
        return []
    words = [t.text for t in head]
    first = words[0]
    if first in TEST_MACROS and len(words) >= 5 and words[1] == "(":
        return [Definition(scope + words[2] + "_" + words[4] + "_Test", words[2] + "." + words[4] + " (test)",
                           head[0].line)]
    if first in INSTANTIATIONS and len(words) >= 5 and words[1] == "(":
        return [Definition(scope + "gtest_" + words[2] + "_" + words[4], words[2] + "/" + words[4] + " (instantiation)",
                           head[0].line)]
    if first == "using" and len(words) >= 3 and words[2] == "=" and words[1] != "namespace":
        return [Definition(scope + words[1], words[1] + " (alias)", head[0].line, " ".join(words[3:]))]
    if first == "typedef":
        name = next((t for t in reversed(head) if re.match(r"[A-Za-z_]\w*$", t.text)), None)
        if name is None:
            return []
        return [Definition(scope + name.text, name.text + " (alias)", name.line,
                           " ".join(w for w in words[1:] if w != name.text))]
    if first in SKIPPED_STATEMENTS or first == "namespace" or first == "extern":
        return []
    found = []
    if first in ("class", "struct", "union", "enum"):
        k = 1
        scoped = False
        if first == "enum" and k < len(words) and words[k] in ("class", "struct"):
            scoped = True
            k += 1
        while k < len(words) and words[k] == "[":
            k = matching(head, k, "[", "]")
        if type_body is None and not declarators:
            # A declaration only, as `class Foo;`: nothing defined.
            if "(" not in words:
                return []
        if k < len(words) and re.match(r"[A-Za-z_]\w*$", words[k]) and words[k] not in ("final",):
            name = words[k]
            key = name
            if k + 1 < len(words) and words[k + 1] == "<":
                # A specialisation, named with its arguments.
                close = matching(head, k + 1, "<", ">")
                key = name + "".join(words[k + 1:close])
            if type_body is not None:
                found.append(Definition(scope + key, name + " (" + first + ")", head[k].line))
                if first == "enum" and not scoped:
                    expect = True
                    depth = 0
                    for t in type_body:
                        if t.text in "([{":
                            depth += 1
                        elif t.text in ")]}":
                            depth -= 1
                        elif t.text == "," and depth == 0:
                            expect = True
                        elif expect and depth == 0 and re.match(r"[A-Za-z_]\w*$", t.text):
                            found.append(Definition(scope + t.text, t.text + " (enumerator)", t.line))
                            expect = False
        if type_body is not None:
            found.extend(declarator_names(declarators, scope) if declarators else [])
            return found
    found.extend(declarator_names(head, scope))
    return found


def main(argv):
    root = None
    binary = "the test binary"
    files = []
    k = 1
    while k < len(argv):
        if argv[k] == "--root" and k + 1 < len(argv):
            root = argv[k + 1]
            k += 2
        elif argv[k] == "--binary" and k + 1 < len(argv):
            binary = argv[k + 1]
            k += 2
        else:
            files.append(argv[k])
            k += 1
    shown = {}
    seen = {}
    clashes = []
    for path in sorted(set(f for f in files if f.endswith(".cpp"))):
        name = os.path.relpath(path, root) if root else path
        shown[path] = name
        mine = {}
        for definition in definitions(path):
            # A file may declare its own names as often as it likes.
            mine.setdefault(definition.key, definition)
        for key, definition in mine.items():
            other = seen.get(key)
            if other is None:
                seen[key] = (path, definition)
                continue
            other_path, other_definition = other
            if definition.detail == other_definition.detail and (key.startswith("#define ")
                                                                  or "(alias)" in definition.shown):
                continue  # the same macro, or an alias of the same type
            clashes.append("%s:%d: %s is also defined at %s:%d" % (
                name, definition.line, definition.shown, shown[other_path], other_definition.line))
    for clash in clashes:
        print(clash, file=sys.stderr)
    if clashes:
        print("The test files of %s compile eight to a unit, and which files share one changes with every file "
              "added: each name above must be given to one file only (rename it in one of the two)." % binary,
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
