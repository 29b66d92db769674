#!/usr/bin/env python3
"""Fails when a source file includes a folder its layer may not include, or
a system library's header its folder may not use, or a CMake target links a
library (project or imported) of either kind.

The rule is the "May include" column of docs/ARCHITECTURE.md's folder table,
read here so that the document and the check cannot drift apart: a folder may
include itself, the folders its row names, and (transitively) whatever those
may include; "everything above" names every folder of the rows above it;
"nothing" and "std only" name none.

Tests follow the folder under test: tests/<folder> may include and link what
src/<folder> may (a test helper of another test folder, "../opencode/fakes.h",
counts as that folder); tests/support, the OS helpers, what src/platform may;
other test folders nothing of src/. bench/ and fuzz/ follow their own rows.
Libraries are told by the folder whose CMakeLists.txt defines them
(keyloom_updater is updater's); a test folder's own targets and the shared
test helpers are open to every test.

System libraries follow the table "System libraries each folder may use":
each row names a library's header prefixes (`<gtk/`), its CMake targets
(`PkgConfig::KEYLOOM_GTK`, `user32`) and the folders that may use them; a
test folder may use what its folder under test may. In src/, Win32 headers
sit only in files named for Windows (`-win32`), GTK's and WebKit's only in
`-linux` files. Headers no row names (std, POSIX, JSON) are free.

    check_includes.py REPO_ROOT
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`(?:src/)?([a-z0-9_]+)`\s*\|(?:[^|]*)\|([^|]*)\|\s*$")
SYSTEM_ROW = re.compile(r"^\|\s*([A-Za-z0-9 +]+?)\s*\|([^|]*`<[^|]*)\|([^|]*)\|\s*$")
HEADER = re.compile(r"`<([^`>]+)`")
TARGET = re.compile(r"`([A-Za-z0-9_]+(?:::[A-Za-z0-9_]+)?)`")
FOLDER = re.compile(r"`((?:src|tests)/[a-z0-9_]+|bench|fuzz)`")
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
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


WIN32_SUFFIX, LINUX_SUFFIX = "win32", "-linux"


def read_system(architecture):
    """[(library, header prefixes, targets, folders)] from the system table."""
    rows = []
    for line in architecture.read_text(encoding="utf-8").splitlines():
        m = SYSTEM_ROW.match(line)
        if not m:
            continue
        uses = m.group(2)
        headers = HEADER.findall(uses)
        targets = [name for name in TARGET.findall(HEADER.sub("", uses))]
        rows.append((m.group(1), headers, targets, set(FOLDER.findall(m.group(3)))))
    return rows


def folder_rules(root, allowed):
    """What each checked folder ("src/x", "tests/x", "bench", "fuzz") may use of src/."""
    rules = {f"src/{folder}": names for folder, names in allowed.items()
             if (root / "src" / folder).is_dir()}
    for folder in sorted(p.name for p in (root / "tests").iterdir() if p.is_dir()):
        if folder in allowed:
            rules[f"tests/{folder}"] = allowed[folder]
        elif folder == "support":
            rules[f"tests/{folder}"] = allowed.get("platform", set())
        else:
            rules[f"tests/{folder}"] = set()
    for tree in ("bench", "fuzz"):
        rules[tree] = allowed.get(tree, set())
    return rules


def folder_of(root, path):
    parts = path.relative_to(root).parts
    return parts[0] if parts[0] in ("bench", "fuzz") else "/".join(parts[:2])


def system_allowed(folder, system):
    """The system table's rows open to a folder; a test folder has its source folder's."""
    under_test = "src/" + folder[len("tests/"):] if folder.startswith("tests/") else None
    support = folder == "tests/support" and "src/platform"
    return [row for row in system if folder in row[3] or under_test in row[3] or support in row[3]]


def source_files(root, tree):
    for path in sorted((root / tree).rglob("*")):
        if path.suffix in (".h", ".cc", ".c", ".in") and path.is_file():
            yield path


def check_includes(root, tree, rules, system, broken):
    for path in source_files(root, tree):
        folder = folder_of(root, path)
        if folder not in rules:
            broken.append(f"{path.relative_to(root)}: folder {folder} has no row in "
                          "docs/ARCHITECTURE.md")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        own = folder.split("/")[-1]
        for m in INCLUDE.finditer(text):
            relative, target = m.group(1), m.group(2)
            if relative:  # another test folder's helper: that folder's layer
                if not (root / "tests" / target).is_dir() or target == own:
                    continue
            elif not (root / "src" / target).is_dir():
                continue
            if target not in rules[folder]:
                line = text.count("\n", 0, m.start()) + 1
                allowed_names = ", ".join(sorted(rules[folder])) or "nothing of src/"
                broken.append(f"{path.relative_to(root)}:{line}: {folder} may not include "
                              f"{target}/ (allowed: {allowed_names})")
        open_rows = system_allowed(folder, system)
        for m in SYSTEM_INCLUDE.finditer(text):
            header = m.group(1)
            for library, prefixes, _, folders in system:
                if not any(header.startswith(prefix) for prefix in prefixes):
                    continue
                line = text.count("\n", 0, m.start()) + 1
                where = f"{path.relative_to(root)}:{line}"
                if not any(row[0] == library for row in open_rows):
                    broken.append(f"{where}: {folder} may not use {library} (<{header}>; "
                                  f"allowed in {', '.join(sorted(folders))})")
                elif tree == "src" and library == "Win32" and WIN32_SUFFIX not in path.name:
                    broken.append(f"{where}: <{header}> outside a file named for Windows (-win32)")
                elif tree == "src" and library in ("GTK", "WebKitGTK") and \
                        LINUX_SUFFIX not in path.name:
                    broken.append(f"{where}: <{header}> outside a -linux file")


def cmake_files(root, tree):
    for path in sorted((root / tree).rglob("CMakeLists.txt")):
        if tree in ("bench", "fuzz"):
            folder = tree
        elif path.parent != root / tree:
            folder = folder_of(root, path)
        else:
            continue
        yield folder, path, COMMENT.sub("", path.read_text(encoding="utf-8"))


def check_links(root, rules, system, broken):
    owner = {}  # library target -> src folder
    for folder, _, text in cmake_files(root, "src"):
        for m in DEFINE.finditer(text):
            owner[m.group(1)] = folder
    test_targets = set()
    for _, _, text in cmake_files(root, "tests"):
        test_targets.update(m.group(1) for m in DEFINE.finditer(text))
    imported = {name: row for row in system for name in row[2]}
    for tree in ("src", "tests", "bench", "fuzz"):
        for folder, path, text in cmake_files(root, tree):
            open_rows = {row[0] for row in system_allowed(folder, system)}
            for m in LINK.finditer(text):
                target = m.group(1)
                for name in m.group(2).split():
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{path.relative_to(root)}:{line}: {target} ({folder})"
                    if name in imported:
                        if imported[name][0] not in open_rows:
                            broken.append(f"{where} may not link {name} ({imported[name][0]})")
                        continue
                    used = owner.get(name)
                    if used is None or name in test_targets or \
                            used.split("/")[-1] in rules.get(folder, ()) or used == folder:
                        continue
                    broken.append(f"{where} may not link {name} ({used})")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    architecture = root / "docs" / "ARCHITECTURE.md"
    allowed = read_rules(architecture)
    system = read_system(architecture)
    if not allowed or not system:
        sys.exit("check_includes: no folder rows or system rows found in docs/ARCHITECTURE.md")
    broken = []
    rules = folder_rules(root, allowed)
    for tree in ("src", "tests", "bench", "fuzz"):
        check_includes(root, tree, rules, system, broken)
    check_links(root, rules, system, broken)
    for b in broken:
        print(b)
    if broken:
        sys.exit(f"check_includes: {len(broken)} include(s) or link(s) break the layering")
    print(f"check_includes: {len(allowed)} layers and {len(system)} system libraries; every "
          "include and link of src/, tests/, bench/ and fuzz/ allowed")


if __name__ == "__main__":
    main()
