#!/usr/bin/env python3
"""Fails when a source file includes a folder its layer may not include, or
a CMake target links a library of such a folder.

The rule is the "May include" column of docs/ARCHITECTURE.md's folder table,
read here so that the document and the check cannot drift apart: a folder may
include itself, the folders its row names, and (transitively) whatever those
may include; "everything above" names every folder of the rows above it;
"nothing" and "std only" name none.

Tests follow the folder under test: tests/<folder> may include and link what
src/<folder> may (a test helper of another test folder, "../opencode/fakes.h",
counts as that folder); tests/support, the OS helpers, what src/platform may;
other test folders nothing of src/. Libraries are told by the folder whose
CMakeLists.txt defines them (keyloom_updater is updater's); a test folder's
own targets and the shared test helpers are open to every test.

    check_includes.py REPO_ROOT
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`src/([a-z0-9_]+)`\s*\|(?:[^|]*)\|([^|]*)\|\s*$")
NAME = re.compile(r"`([a-z0-9_]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"(\.\./)?([a-z0-9_]+)/', re.M)
DEFINE = re.compile(r"\badd_(?:library|executable)\(\s*([A-Za-z0-9_.+-]+)")
LINK = re.compile(r"\btarget_link_libraries\(\s*([^\s()]+)([^()]*)\)", re.S)
COMMENT = re.compile(r"#[^\n]*")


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


def test_rules(root, allowed):
    """What each folder of tests/ may use of src/, by the rule above."""
    rules = {}
    for folder in sorted(p.name for p in (root / "tests").iterdir() if p.is_dir()):
        if folder in allowed:
            rules[folder] = allowed[folder]
        elif folder == "support":
            rules[folder] = allowed.get("platform", set())
        else:
            rules[folder] = set()
    return rules


def check_includes(root, tree, rules, broken):
    for path in sorted((root / tree).rglob("*")):
        if path.suffix not in (".h", ".cc", ".in") or not path.is_file():
            continue
        folder = path.relative_to(root / tree).parts[0]
        if folder not in rules:
            broken.append(f"{path.relative_to(root)}: folder {tree}/{folder} has no row in "
                          "docs/ARCHITECTURE.md")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for m in INCLUDE.finditer(text):
            relative, target = m.group(1), m.group(2)
            if relative:  # another test folder's helper: that folder's layer
                if not (root / "tests" / target).is_dir() or target == folder:
                    continue
            elif not (root / "src" / target).is_dir():
                continue
            if target not in rules[folder]:
                line = text.count("\n", 0, m.start()) + 1
                allowed_names = ", ".join(sorted(rules[folder])) or "nothing of src/"
                broken.append(f"{path.relative_to(root)}:{line}: {tree}/{folder} may not include "
                              f"{target}/ (allowed: {allowed_names})")


def cmake_files(root, tree):
    for path in sorted((root / tree).rglob("CMakeLists.txt")):
        folder = path.relative_to(root / tree).parts[0] if path.parent != root / tree else None
        if folder:
            yield folder, path, COMMENT.sub("", path.read_text(encoding="utf-8"))


def check_links(root, allowed, test_rules_, broken):
    owner = {}  # library target -> src folder
    for folder, _, text in cmake_files(root, "src"):
        for m in DEFINE.finditer(text):
            owner[m.group(1)] = folder
    test_targets = set()
    for _, _, text in cmake_files(root, "tests"):
        test_targets.update(m.group(1) for m in DEFINE.finditer(text))
    for tree, rules in (("src", allowed), ("tests", test_rules_)):
        for folder, path, text in cmake_files(root, tree):
            for m in LINK.finditer(text):
                target = m.group(1)
                for name in m.group(2).split():
                    used = owner.get(name)
                    if used is None or name in test_targets or used in rules.get(folder, ()):
                        continue
                    line = text.count("\n", 0, m.start()) + 1
                    broken.append(f"{path.relative_to(root)}:{line}: {target} ({tree}/{folder}) may "
                                  f"not link {name} (src/{used})")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    allowed = read_rules(root / "docs" / "ARCHITECTURE.md")
    if not allowed:
        sys.exit("check_includes: no folder rows found in docs/ARCHITECTURE.md")
    broken = []
    tests = test_rules(root, allowed)
    check_includes(root, "src", allowed, broken)
    check_includes(root, "tests", tests, broken)
    check_links(root, allowed, tests, broken)
    for b in broken:
        print(b)
    if broken:
        sys.exit(f"check_includes: {len(broken)} include(s) or link(s) break the layering")
    print(f"check_includes: {len(allowed)} layers, every include and link of src/ and "
          "tests/ allowed")


if __name__ == "__main__":
    main()
