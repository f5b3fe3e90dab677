#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks, and with --fix adds, the licence line at the top of each source file.

Every file of ours in which a comment can be written names its licence in an
SPDX line near its top:  SPDX-License-Identifier: GPL-3.0-or-later
(written in the comment form of the file's language). Files that hold no
comment (JSON, the Markdown documents, pictures, test data, Debian's own
control files) are covered by debian/copyright instead.

  scripts/spdx.py [ROOT]          lists the files without the line; exit 1 if any
  scripts/spdx.py --fix [ROOT]    adds the line where it is missing (running it
                                  again changes nothing)
"""
import os
import re
import sys

LICENCE = "GPL-3.0-or-later"
MARK = "SPDX-License-Identifier:"
# The line counts when it is among the first few lines (after a #! line, an
# XML declaration or an editor's mode line).
HEAD_LINES = 4

# Comment forms, by file name (exact) or by ending.
HASH, SLASH, XML, ROFF = "# {}", "// {}", "<!-- {} -->", '.\\" {}'
BY_NAME = {
    "CMakeLists.txt": HASH,
    "run": HASH,  # .ci/run
    "rules": HASH,  # debian/rules
}
BY_ENDING = [
    (".cpp", SLASH), (".h", SLASH),
    (".cmake", HASH), (".sh", HASH), (".py", HASH), (".txt", HASH), (".supp", HASH),
    (".rules", HASH), (".desktop", HASH), (".bash-completion", HASH),
    (".xml", XML), (".svg", XML), (".xsd", XML),
    (".1", ROFF),
]
# Folders not walked: build trees, git's, test data and what the Debian build leaves.
SKIP_DIRS = {".git", ".cache", "corpus"}
SKIP_DIR_PREFIXES = ("build", "obj-")


def comment_form(path):
    name = os.path.basename(path)
    if name in BY_NAME:
        # "run" and "rules" only where they are ours.
        if name == "run" and not path.endswith(os.path.join(".ci", "run")):
            return None
        if name == "rules" and not path.endswith(os.path.join("debian", "rules")):
            return None
        return BY_NAME[name]
    for ending, form in BY_ENDING:
        if name.endswith(ending):
            return form
    return None


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        keep = []
        for d in dirnames:
            if d in SKIP_DIRS or d.startswith(SKIP_DIR_PREFIXES):
                continue
            # debian/: only its own files, not what a package build leaves in it.
            if rel == "debian" and d != "source":
                continue
            keep.append(d)
        dirnames[:] = sorted(keep)
        for f in sorted(filenames):
            path = os.path.join(dirpath, f)
            form = comment_form(path)
            if form and os.path.isfile(path) and not os.path.islink(path):
                yield path, form


def has_line(lines):
    return any(MARK in line for line in lines[:HEAD_LINES])


def insert_at(lines):
    """The index where the line goes: after a #! line, an XML declaration or a mode line."""
    if lines and (lines[0].startswith("#!") or lines[0].startswith("<?xml") or "-*-" in lines[0]):
        return 1
    return 0


def fix(path, form):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    lines = text.splitlines(keepends=True)
    if has_line(lines):
        return False
    at = insert_at(lines)
    newline = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    lines.insert(at, form.format(f"{MARK} {LICENCE}") + newline)
    mode = os.stat(path).st_mode
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("".join(lines))
    os.chmod(path, mode)
    return True


def main(argv):
    do_fix = "--fix" in argv
    args = [a for a in argv if a != "--fix"]
    if any(a.startswith("-") for a in args):
        print(__doc__, file=sys.stderr)
        return 2
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    missing = []
    count = 0
    for path, form in source_files(root):
        count += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            head = [f.readline() for _ in range(HEAD_LINES)]
        if has_line(head):
            continue
        rel = os.path.relpath(path, root)
        if do_fix:
            fix(path, form)
            print(f"added: {rel}")
        else:
            missing.append(rel)
    if missing:
        for rel in missing:
            print(f"{rel}: no '{MARK} {LICENCE}' line near its top", file=sys.stderr)
        print(f"spdx: {len(missing)} of {count} files lack the licence line; "
              f"scripts/spdx.py --fix adds it", file=sys.stderr)
        return 1
    if not do_fix:
        print(f"spdx: all {count} files name their licence")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
