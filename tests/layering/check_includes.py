#!/usr/bin/env python3
"""Fails when a source file includes a folder its layer may not include.

The rule is the "May include" column of docs/ARCHITECTURE.md's folder table,
read here so that the document and the check cannot drift apart: a folder may
include itself, the folders its row names, and (transitively) whatever those
may include; "everything above" names every folder of the rows above it;
"nothing" and "std only" name none.

    check_includes.py REPO_ROOT
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`src/([a-z0-9_]+)`\s*\|(?:[^|]*)\|([^|]*)\|\s*$")
NAME = re.compile(r"`([a-z0-9_]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/', re.M)


def read_rules(architecture):
    direct, order = {}, []
    for line in architecture.read_text(encoding="utf-8").splitlines():
        m = ROW.match(line)
        if not m:
            continue
        folder, column = m.group(1), m.group(2)
        if "everything above" in column:
            names = set(order)
        else:
            names = set(NAME.findall(column))
        direct[folder] = names
        order.append(folder)
    allowed = {}
    for folder in order:
        seen, todo = set(), list(direct[folder])
        while todo:
            name = todo.pop()
            if name in seen:
                continue
            seen.add(name)
            todo.extend(direct.get(name, ()))
        allowed[folder] = seen | {folder}
    return allowed


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    allowed = read_rules(root / "docs" / "ARCHITECTURE.md")
    if not allowed:
        sys.exit("check_includes: no folder rows found in docs/ARCHITECTURE.md")
    broken = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cc", ".in") or not path.is_file():
            continue
        folder = path.relative_to(root / "src").parts[0]
        if folder not in allowed:
            broken.append(f"{path.relative_to(root)}: folder src/{folder} has no row in "
                          "docs/ARCHITECTURE.md")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for m in INCLUDE.finditer(text):
            target = m.group(1)
            if (root / "src" / target).is_dir() and target not in allowed[folder]:
                line = text.count("\n", 0, m.start()) + 1
                broken.append(f"{path.relative_to(root)}:{line}: src/{folder} may not include "
                              f"{target}/ (allowed: {', '.join(sorted(allowed[folder]))})")
    for b in broken:
        print(b)
    if broken:
        sys.exit(f"check_includes: {len(broken)} include(s) break the layering")
    print(f"check_includes: {len(allowed)} layers, every include allowed")


if __name__ == "__main__":
    main()
