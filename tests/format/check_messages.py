#!/usr/bin/env python3
"""Fails when a string literal of src/ holds Chinese text outside a folder's
messages.{h,cc}: every sentence the user reads is a named function there, so a
copy editor reads the product's whole wording in a handful of files. Prints
file:line of each offender. Comments may quote the messages; the page (ui/)
keeps its own texts.

    check_messages.py REPO_ROOT
"""
import pathlib
import re
import sys

CHINESE = re.compile("[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
MESSAGES = {"messages.h", "messages.cc"}
# The configuration template is the file OpenCode reads, not a sentence: the
# placeholders in its raw JSON text are values of the format.
DATA = {"src/opencode/template.cc"}


def literals(text):
    """(line, body) of every string literal, comments skipped."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            open_paren = text.find("(", i + 2)
            delimiter = ")" + text[i + 2:open_paren] + '"'
            end = text.find(delimiter, open_paren)
            end = n if end < 0 else end + len(delimiter)
            yield line, text[i:end]
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                yield line, text[i:j + 1]
            i = j + 1
        else:
            i += 1


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    broken = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cc", ".in") or path.name in MESSAGES:
            continue
        shown = path.relative_to(root).as_posix()
        for line, body in literals(path.read_text(encoding="utf-8", errors="replace")):
            if shown in DATA and body.startswith('R"'):
                continue
            if CHINESE.search(body):
                broken.append(f"{shown}:{line}: {body[:60]}")
    for b in broken:
        print(b)
    if broken:
        sys.exit(f"check_messages: {len(broken)} Chinese literal(s) outside messages.{{h,cc}}: "
                 "give each sentence a named function in its folder's messages files")
    print("check_messages: every Chinese literal of src/ is in a messages file")


if __name__ == "__main__":
    main()
