#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Turns each ```cpp block of a Markdown page into a program that tests/readme/run.sh
# compiles against the library and runs:
#
#   tests/readme/cpp_snippets.py PAGE OUT_DIR
#
# writes OUT_DIR/<page>-<n>.cpp for block n and prints their paths. A block that has
# its own main() stands as it is, after the library's header. Otherwise its #include
# lines go first; its classes, structs, templates and functions (from a line at
# column 0 that begins one to the line that closes its braces, with the comments just
# above) stay at namespace scope; and every other line becomes the body of main().
# A block right after the line `<!-- not run by tests/readme -->` is left out.
import pathlib
import re
import sys

PRELUDE = ["#include <cstdint>", "#include <cstdio>", "#include <cstring>",
           "#include <vorad/vorad.h>", ""]
DEFINITION = re.compile(r"^(class|struct|template|namespace)\b"
                        r"|^(?!(if|while|for|switch|do|else|return)\b)[A-Za-z_][\w:<>*&, ]*\([^;]*\)\s*(const\s*)?\{")


def blocks(text):
    """The page's cpp blocks that are to run, each as a list of lines."""
    found, current, kind, skip = [], [], None, False
    for line in text.splitlines():
        if kind is None:
            if line == "<!-- not run by tests/readme -->":
                skip = True
            elif line.startswith("```"):
                kind, current = line[3:].strip(), []
            continue
        if line.startswith("```"):
            if kind == "cpp" and not skip:
                found.append(current)
            kind, skip = None, False
        else:
            current.append(line)
    return found


def code_of(line):
    """`line` without its string and character literals and its // comment."""
    line = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'', '""', line)
    return line.split("//", 1)[0]


def program(block):
    """The lines of a program that runs `block`."""
    if any(re.match(r"^int main\s*\(", line) for line in block):
        return PRELUDE + block
    includes, definitions, body, pending = [], [], [], []
    depth, opened, in_definition = 0, False, False
    for line in block:
        if not in_definition and DEFINITION.match(line):
            definitions.extend(pending)
            pending, in_definition, depth, opened = [], True, 0, False
        if in_definition:
            definitions.append(line)
            code = code_of(line)
            depth += code.count("{") - code.count("}")
            opened = opened or "{" in code
            in_definition = not (opened and depth == 0)
        elif line.startswith("#include"):
            includes.append(line)
        elif line.startswith("//") or not line.strip():
            pending.append(line)
        else:
            body.extend(pending)
            pending = []
            body.append("    " + line)
    return (PRELUDE + includes + [""] + definitions + ["", "int main() {"] + body +
            ["    return 0;", "}"])


def main():
    page, out_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    stem = page.stem if page.stem != "README" else "readme"
    for number, block in enumerate(blocks(page.read_text()), start=1):
        path = out_dir / f"{stem}-{number}.cpp"
        path.write_text("\n".join(program(block)) + "\n")
        print(path)


if __name__ == "__main__":
    main()
