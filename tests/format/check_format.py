#!/usr/bin/env python3
"""Fails when a C++ file under src/ or tests/ is not as .clang-format writes it.

Usage: check_format.py CLANG_FORMAT SOURCE_DIR
Prints the files that differ and the command that fixes them.
"""
import pathlib
import subprocess
import sys


def main() -> int:
    clang_format, root = sys.argv[1], pathlib.Path(sys.argv[2])
    files = sorted(
        p for top in ("src", "tests") for p in (root / top).rglob("*")
        if p.suffix in (".cc", ".h") and p.is_file())
    differing = []
    for path in files:
        result = subprocess.run(
            [clang_format, "--dry-run", "--Werror", str(path)],
            cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if result.returncode != 0:
            differing.append(path.relative_to(root))
    if differing:
        print(f"{len(differing)} of {len(files)} files are not formatted:")
        for path in differing:
            print(f"  {path}")
        print("fix with: clang-format -i " + " ".join(str(p) for p in differing))
        return 1
    print(f"{len(files)} files formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
