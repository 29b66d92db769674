#!/usr/bin/env python3
"""Runs lintian on a Debian package of this build and fails on any error or
warning it reports (informational tags are not shown).

    lintian_check.py build/test/tests/packaging/release/keyloom_0.1.6_amd64.deb

Exits with status 77 (reported to CTest as skipped) when lintian is not installed.
"""

import shutil
import subprocess
import sys


def main():
    if shutil.which("lintian") is None:
        print("skipped: lintian is not installed", file=sys.stderr)
        return 77
    done = subprocess.run(["lintian", "--pedantic", sys.argv[1]], capture_output=True,
                          text=True, timeout=110)
    tags = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:", "P:")]
    for line in done.stdout.splitlines() + done.stderr.splitlines():
        print(line)
    if tags or done.returncode not in (0, 1):
        print(f"lintian reported {len(tags)} tag(s) (status {done.returncode})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
