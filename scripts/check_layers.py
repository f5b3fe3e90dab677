#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that includes point down the layers, never up or sideways.

    platform < resources < link < store < telemetry < flight < jobs < ui < front ends

jobs/ is the job bodies and what they run on: the runner and its results, the
application context, the settings, the status channel and the viewer launch.
ui/ is what the front ends share without a window system (the main window's
rules, list views, job dialogs, window services, the flight view's drawing in
ui/flightdraw/). The front ends are frontends/qt/ (the Qt window),
frontends/win32/ (the native Windows window) and frontends/cli/, and none
includes another. tools/, tests/, bench/ and fuzz/ may include anything. An
include that breaks the order fails the check unless
scripts/layer_exceptions.txt lists it with the reason it is still there; a
listed exception that is gone is reported so that its line can go too.

It also reports two files of the layered folders that include each other,
whatever their layers: two headers that include each other, and two units (a
header and its .cpp) whose .cpp files each include the other's header (a.cpp
including b.h while b.cpp includes a.h is a circle between a and b).

Usage: check_layers.py [SOURCE_DIR]
"""
import os
import re
import sys

RANK = {"platform": 0, "resources": 1, "link": 2, "store": 3, "telemetry": 4, "flight": 5, "jobs": 6, "ui": 7,
        "frontends/qt": 8, "frontends/win32": 8, "frontends/cli": 8}
FREE = ("tools", "tests", "bench", "fuzz", "build")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The layer of a file or include path, or None outside the layers."""
    parts = path.split("/")
    if parts[0] == "frontends" and len(parts) > 2:
        front_end = "/".join(parts[:2])
        return front_end if front_end in RANK else None
    return parts[0] if parts[0] in RANK and len(parts) > 1 else None


def allowed(src, dst):
    a, b = layer_of(src), layer_of(dst)
    if a is None or b is None or a == b:
        return True
    if RANK[a] == RANK[b]:  # two front ends
        return False
    return RANK[b] < RANK[a]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    exceptions = {}
    listed = os.path.join(root, "scripts", "layer_exceptions.txt")
    if os.path.exists(listed):
        for line in open(listed, encoding="utf-8"):
            line = line.split("#", 1)[0].strip()
            if line:
                src, dst = [p.strip() for p in line.split("->")]
                exceptions[(src, dst)] = False
    bad = []
    # (file's unit, its extension) -> {included header's unit: where}; a unit is the path without extension
    includes = {}
    for folder in RANK:
        for dirpath, dirnames, files in os.walk(os.path.join(root, folder)):
            rel_dir = os.path.relpath(dirpath, root)
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                src = os.path.join(rel_dir, name)
                unit = os.path.splitext(src)[0]
                for n, line in enumerate(open(os.path.join(root, src), encoding="utf-8", errors="replace"), 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1).endswith(".h") and layer_of(m.group(1)) is not None:
                        other = os.path.splitext(m.group(1))[0]
                        if other != unit:
                            includes.setdefault((unit, os.path.splitext(name)[1]), {}).setdefault(other, f"{src}:{n}")
                    if not m or allowed(src, m.group(1)):
                        continue
                    key = (src, m.group(1))
                    if key in exceptions:
                        exceptions[key] = True
                    else:
                        bad.append(f"{src}:{n}: {layer_of(src)} includes {m.group(1)} ({layer_of(m.group(1))})")
    for (src, dst), seen in sorted(exceptions.items()):
        if not seen:
            print(f"note: the exception {src} -> {dst} is no longer needed; remove its line")
    circles = []
    for (a, ext) in sorted(includes):
        for b in sorted(includes[(a, ext)]):
            back = includes.get((b, ext), {})
            if a < b and a in back:
                circles.append(f"{includes[(a, ext)][b]} and {back[a]}: {a} and {b} include each other")
    for b in bad:
        print(b)
    for c in circles:
        print(c)
    if bad:
        print(f"{len(bad)} include(s) point up a layer or across the front ends")
    if circles:
        print(f"{len(circles)} pair(s) of units include each other")
    return 1 if bad or circles else 0


if __name__ == "__main__":
    sys.exit(main())
