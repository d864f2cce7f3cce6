#!/usr/bin/env python3
"""Finds coroutine shapes that a compiler may get wrong, in C++ sources.

Each shape below keeps a temporary alive across a suspension, or builds one inside the expression
that suspends. GCC 12 destroys such temporaries twice (a crash far from its cause, often only in an
optimised build), and no compiler warns. The sound form is always the same: build the awaited call
into a named local, then await that local on its own line.

  braced-init      `co_await` inside a braced initializer: `v.push_back({a, co_await f()})`
  capture-list     `co_await` inside a lambda's capture list: `[x = co_await f()] {...}`
  capturing-lambda a capturing lambda inside a `co_await` expression: `co_await db.run([&] {...})`
  braced-argument  a braced temporary passed to an awaited call: `co_await f(db, {a, b})`
  argument-list    `co_await` inside a call's arguments or a condition: `f(co_await g())`
  capturing-coroutine a lambda that captures and is itself a coroutine: its captures live in the
                   lambda object, which may be gone before the coroutine resumes

Usage: check_coroutines.py PATH...   (folders are searched for .cc and .h files)
Prints one line per finding, `file:line: shape: text`, and exits 1 when there is any.
"""

import os
import re
import sys

SHAPES = {
    "braced-init": "co_await inside a braced initializer",
    "capture-list": "co_await inside a lambda capture list",
    "capturing-lambda": "capturing lambda inside a co_await expression",
    "braced-argument": "braced temporary passed to an awaited call",
    "argument-list": "co_await inside an argument list or condition",
    "capturing-coroutine": "capturing lambda that is a coroutine",
}
COROUTINE_KEYWORDS = {"co_await", "co_return", "co_yield"}

# Keywords after which `(`, `[` or `{` starts something new rather than continuing a value.
NOT_VALUES = {
    "return", "co_return", "co_await", "co_yield", "throw", "case", "else", "do", "new",
    "delete", "sizeof", "alignof", "decltype", "noexcept", "and", "or", "not",
}
# Keywords that open a statement whose `(...)` is a condition, not a call.
CONDITIONS = {"if", "while", "for", "switch", "catch"}
BLOCK_AFTER = {"else", "do", "try", "mutable", "noexcept", "const", "override", "final",
               "constexpr", "volatile"}
DECLARES = {"struct", "class", "union", "enum", "namespace", "extern"}

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<punct>->|::|<<=|>>=|&&|\|\||[-+*/%&|^!=<>]=|\+\+|--|\.\.\.|[^\s])
""", re.S | re.X)


def tokens(text):
    """Yields (kind, text, line) with comments, literals and preprocessor lines reduced."""
    line = 1
    pos = 0
    at_line_start = True
    while pos < len(text):
        if at_line_start:
            directive = re.match(r"[ \t]*#(?:[^\n\\]|\\.)*", text[pos:], re.S)
            if directive:
                line += directive.group(0).count("\n")
                pos += directive.end()
                continue
        match = TOKEN.match(text, pos)
        if not match:
            pos += 1
            continue
        value = match.group(0)
        kind = match.lastgroup if match.lastgroup != "delim" else "raw"
        if kind == "space":
            at_line_start = "\n" in value or (at_line_start and "\n" not in value)
        else:
            at_line_start = False
            if kind not in ("comment",):
                if kind in ("raw", "string", "char"):
                    yield ("literal", "", line)
                else:
                    yield (kind, value, line)
        line += value.count("\n")
        pos = match.end()


class Bracket:
    def __init__(self, char, role, line):
        self.char = char  # '(', '[' or '{'
        self.role = role  # (: call/group/condition; [: lambda/subscript/attribute; {: init/block
        self.line = line
        self.captures = False  # [: a lambda introducer with captures
        self.lambda_body = None  # {: None, or whether the lambda whose body this is captures


CLOSERS = {")": "(", "]": "[", "}": "{"}


def is_value_end(token):
    kind, text, _ = token
    if kind == "ident":
        return text not in NOT_VALUES and text not in CONDITIONS
    if kind in ("number", "literal"):
        return True
    return text in (")", "]", ">")


def statement_start(toks, index, stack_depth_of):
    """Index of the first token of the statement holding toks[index] at its own bracket depth."""
    depth = 0
    i = index - 1
    while i >= 0:
        text = toks[i][1]
        if text in (")", "]", "}") and toks[i][0] == "punct":
            depth += 1
        elif text in ("(", "[", "{") and toks[i][0] == "punct":
            if depth == 0:
                return i + 1
            depth -= 1
        elif depth == 0 and text == ";":
            return i + 1
        i -= 1
    return 0


def brace_role(toks, index, stack):
    prev = toks[index - 1] if index > 0 else ("punct", ";", 0)
    kind, text, _ = prev
    if stack and stack[-1].char == "{" and stack[-1].role == "init" and text in ("{", ","):
        return "init"
    if text in ("=", "(", ",", "return", "co_return", "co_yield", "throw", "?", "<", "[") \
            and not (text == "[" and False):
        return "init"
    if text in (")", "]", ";", "{", "}", ":") or text in BLOCK_AFTER:
        return "block"
    # After a name or a closing `>`: a declaration's body, a trailing return type's body, or a
    # braced temporary `Type{...}`.
    start = statement_start(toks, index, None)
    depth = 0
    for i in range(start, index):
        t = toks[i][1]
        if t in ("(", "[", "{"):
            depth += 1
        elif t in (")", "]", "}"):
            depth -= 1
        elif depth == 0 and toks[i][0] == "ident" and t in DECLARES:
            return "block"
        elif depth == 0 and t == "->" and i > 0 and toks[i - 1][1] == ")":
            return "block"
    if kind == "literal":
        return "block"
    return "init"


def await_span_end(toks, start):
    """Index one past the last token of the operand of the co_await at toks[start - 1]."""
    depth = 0
    i = start
    while i < len(toks):
        text = toks[i][1]
        if toks[i][0] == "punct":
            if text in ("(", "[", "{"):
                depth += 1
            elif text in (")", "]", "}"):
                if depth == 0:
                    return i
                depth -= 1
            elif depth == 0 and text in (";", ",", "?", ":", "&&", "||", "==", "!=", "=",
                                         "+", "-", "*", "/", "%"):
                return i
        i += 1
    return i


def check_text(text):
    """Returns [(line, shape)] for one source text."""
    toks = list(tokens(text))
    findings = []
    stack = []
    roles = {}  # token index of an opening bracket -> its Bracket
    pending_lambda = None  # (stack depth, captures) of a lambda whose body has not opened yet
    for index, token in enumerate(toks):
        kind, value, line = token
        if kind == "punct" and value in ("(", "[", "{"):
            prev = toks[index - 1] if index > 0 else ("punct", ";", 0)
            if value == "(":
                if prev[0] == "ident" and prev[1] in CONDITIONS:
                    role = "condition"
                elif is_value_end(prev):
                    role = "call"
                else:
                    role = "group"
            elif value == "[":
                if prev[1] == "[" or (index + 1 < len(toks) and toks[index + 1][1] == "["):
                    role = "attribute"
                elif is_value_end(prev) or (prev[0] == "ident" and prev[1] in ("new", "delete")):
                    role = "subscript"
                elif prev[1] == "auto" or (prev[1] in ("&", "&&") and index > 1
                                           and toks[index - 2][1] == "auto"):
                    role = "binding"
                else:
                    role = "lambda"
            else:
                role = brace_role(toks, index, stack)
            bracket = Bracket(value, role, line)
            if value == "[" and role == "lambda":
                bracket.captures = index + 1 < len(toks) and toks[index + 1][1] != "]"
            if value == "{" and role == "block" and pending_lambda \
                    and pending_lambda[0] == len(stack):
                bracket.lambda_body = pending_lambda[1]
                pending_lambda = None
            roles[index] = bracket
            stack.append(bracket)
        elif kind == "punct" and value in CLOSERS:
            while stack and stack[-1].char != CLOSERS[value]:
                stack.pop()
            if stack:
                closed = stack.pop()
                if closed.char == "[" and closed.role == "lambda":
                    pending_lambda = (len(stack), closed.captures)
        elif kind == "punct" and value == ";":
            pending_lambda = None
        if kind == "ident" and value in COROUTINE_KEYWORDS:
            for bracket in reversed(stack):
                if bracket.char == "{" and bracket.lambda_body is not None:
                    if bracket.lambda_body:
                        findings.append((bracket.line, "capturing-coroutine"))
                    break
        if kind == "ident" and value == "co_await":
            for bracket in reversed(stack):
                if bracket.char == "{" and bracket.role == "block":
                    break
                if bracket.char == "{" and bracket.role == "init":
                    findings.append((line, "braced-init"))
                    break
                if bracket.char == "[" and bracket.role == "lambda":
                    findings.append((line, "capture-list"))
                    break
                if bracket.char == "(" and bracket.role in ("call", "condition"):
                    findings.append((line, "argument-list"))
                    break
            findings.extend(check_operand(toks, index + 1, stack))
    return findings


def check_operand(toks, start, outer):
    """Findings inside the operand of one co_await: lambdas that capture, braced temporaries."""
    end = await_span_end(toks, start)
    findings = []
    stack = list(outer)
    base = len(stack)
    i = start
    while i < end:
        kind, value, line = toks[i]
        if kind == "punct" and value in ("(", "[", "{"):
            prev = toks[i - 1]
            if value == "[" and not is_value_end(prev) and toks[i + 1][1] != "[" \
                    and prev[1] not in ("[", "auto", "&", "&&"):
                if toks[i + 1][1] != "]":
                    findings.append((line, "capturing-lambda"))
                stack.append(Bracket("[", "lambda", line))
            elif value == "{":
                role = brace_role(toks, i, stack)
                if role == "block":
                    # A lambda's body runs later, elsewhere: skip it whole.
                    depth = 0
                    while i < end:
                        t = toks[i][1]
                        if t in ("(", "[", "{"):
                            depth += 1
                        elif t in (")", "]", "}"):
                            depth -= 1
                            if depth == 0:
                                break
                        i += 1
                    i += 1
                    continue
                if not any(b.role == "init" for b in stack[base:]):
                    findings.append((line, "braced-argument"))
                stack.append(Bracket("{", role, line))
            else:
                stack.append(Bracket(value, "call", line))
        elif kind == "punct" and value in CLOSERS and len(stack) > base:
            stack.pop()
        i += 1
    return findings


def sources(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, dirs, files in os.walk(path):
                dirs.sort()
                for name in sorted(files):
                    if name.endswith((".cc", ".h")):
                        yield os.path.join(root, name)
        else:
            yield path


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    count = 0
    for path in sources(argv[1:]):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if "co_await" not in text:
            continue
        lines = text.splitlines()
        for line, shape in sorted(set(check_text(text))):
            count += 1
            source = lines[line - 1].strip() if line <= len(lines) else ""
            print(f"{path}:{line}: {shape}: {SHAPES[shape]}: {source}")
    if count:
        print(f"{count} coroutine shape(s) to rewrite: build the awaited call into a named local "
              "and await it on its own line", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
