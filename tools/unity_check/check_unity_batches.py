#!/usr/bin/env python3
"""Finds calls that a unity batch may bind to another file's private function.

A batch compiles several sources as one (cmake/build_speed.cmake). A function that one source keeps
to itself (in an anonymous namespace, or `static`) is then seen by every source after it in the
batch, and an unqualified call there with a fitting number of arguments may bind to it instead of
the function its author meant, silently: a better match wins overload resolution. Say the walk-in
screen keeps its own `trimmedText(const Glib::ustring&)` that trims the front only; the sign-up
screen after it calls `trimmedText(entry.get_text())` and no longer trims the name's end.

A call is left alone when the calling file defines the name itself (its own helper, a member
`Type::name`, or a lambda `auto name = ...`), or when its argument count cannot fit the private
function's parameters.

Usage: check_unity_batches.py ROOT[:ROOT...] FOLDER...
The batches are the .cc files of every `*_unity` folder under the FOLDERs; the sources they include
are looked up under the ROOTs in turn.
Prints one line per finding and exits 1 when there is any.
"""

import os
import re
import sys

NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "sizeof", "decltype", "static_assert"}
DEFINITION = re.compile(
    r"^(static\s+)?(?:inline\s+|constexpr\s+|template\s*<.*>\s*)*"
    r"(?:[\w:]+(?:<[^()]*>)?[\s*&]+)+(\w+)\(")


def balanced(text, start):
    """The text between the parenthesis at `start` and its match, or None."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] in "([{":
            depth += 1
        elif text[i] in ")]}":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return None


def top_level_parts(inside):
    """The comma-separated parts of an argument or parameter list, nesting ignored."""
    if inside is None or not inside.strip():
        return []
    parts, depth, current = [], 0, ""
    for ch in inside:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    parts.append(current)
    return parts


def private_functions(text):
    """name -> (fewest, most) arguments, for the functions the file keeps to itself."""
    found = {}
    in_anonymous = False
    offset = 0
    for line in text.split("\n"):
        if re.match(r"^namespace \{", line):
            in_anonymous = True
        elif in_anonymous and re.match(r"^\}\s*//\s*namespace\s*$", line):
            in_anonymous = False
        else:
            match = DEFINITION.match(line)
            if (match and (in_anonymous or match.group(1)) and match.group(2) not in NOT_FUNCTIONS
                    and not line.rstrip().endswith(";")):
                params = top_level_parts(balanced(text, offset + match.end() - 1))
                defaults = sum(1 for p in params if "=" in p)
                fewest, most = len(params) - defaults, len(params)
                old = found.get(match.group(2), (fewest, most))
                found[match.group(2)] = (min(old[0], fewest), max(old[1], most))
        offset += len(line) + 1
    return found


def defines_itself(text, own, name):
    return (name in own or re.search(r"(?:auto|const auto&?)\s+" + name + r"\s*=", text) is not None
            or re.search(r"\w::" + name + r"\(", text) is not None)


def check_batch(roots, batch):
    sources = [line.split('"')[1] for line in open(batch) if line.startswith("#include")]
    texts = {}
    for source in sources:
        path = next(os.path.join(r, source) for r in roots if os.path.exists(os.path.join(r, source)))
        with open(path, errors="replace") as f:
            texts[source] = f.read()
    private = {source: private_functions(text) for source, text in texts.items()}
    findings = []
    for i, source in enumerate(sources):
        for name, (fewest, most) in private[source].items():
            for later in sources[i + 1:]:
                text = texts[later]
                if defines_itself(text, private[later], name):
                    continue
                for call in re.finditer(r"(?<![\w.>:])" + name + r"\(", text):
                    count = len(top_level_parts(balanced(text, call.end() - 1)))
                    if fewest <= count <= most:
                        line = text.count("\n", 0, call.start()) + 1
                        findings.append(f"{later}:{line}: `{name}` may bind to the private one of "
                                        f"{source}, compiled before it in {os.path.basename(batch)}")
                        break
    return findings


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    roots = argv[1].split(":")
    findings = []
    for folder in argv[2:]:
        for dirpath, _, files in os.walk(folder):
            if not dirpath.endswith("_unity"):
                continue
            for name in sorted(files):
                if name.endswith(".cc"):
                    findings += check_batch(roots, os.path.join(dirpath, name))
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
