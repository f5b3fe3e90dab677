#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that debian/control's Build-Depends are scripts/debian-packages.txt's
[build] part (less build-essential, which every Debian build has, and
debhelper, named as debhelper-compat) and its [test] part marked <!nocheck>,
so that the package builds with what scripts/setup.sh installs and nothing
more is asked of a builder.

  scripts/check_build_deps.py [ROOT]
"""
import os
import re
import sys


def list_parts(path):
    parts, part = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[(\w+)\]", line)
            if m:
                part = m.group(1)
                parts.setdefault(part, set())
            else:
                parts[part].add(line)
    return parts


def build_depends(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^Build-Depends:(.*?)(?=^\S)", text, re.M | re.S)
    if not m:
        return None
    plain, nocheck = set(), set()
    for dep in m.group(1).split(","):
        dep = " ".join(dep.split())
        if not dep:
            continue
        name = dep.split()[0]
        if name == "debhelper-compat":
            plain.add(dep)
        elif dep.endswith("<!nocheck>"):
            nocheck.add(name)
        else:
            plain.add(name)
    return plain, nocheck


def main(argv):
    root = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parts = list_parts(os.path.join(root, "scripts", "debian-packages.txt"))
    deps = build_depends(os.path.join(root, "debian", "control"))
    problems = []
    if deps is None:
        problems.append("debian/control has no Build-Depends field")
    else:
        plain, nocheck = deps
        want_plain = (parts.get("build", set()) - {"build-essential", "debhelper"}) | {"debhelper-compat (= 13)"}
        want_nocheck = parts.get("test", set())
        for name in sorted(want_plain - plain):
            problems.append(f"{name}: in the [build] part, not in Build-Depends")
        for name in sorted(plain - want_plain):
            problems.append(f"{name}: in Build-Depends, not in the [build] part")
        for name in sorted(want_nocheck - nocheck):
            problems.append(f"{name}: in the [test] part, not in Build-Depends with <!nocheck>")
        for name in sorted(nocheck - want_nocheck):
            problems.append(f"{name}: in Build-Depends with <!nocheck>, not in the [test] part")
    for p in problems:
        print(f"build-deps: {p}", file=sys.stderr)
    if problems:
        return 1
    print("build-deps: debian/control and scripts/debian-packages.txt agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
