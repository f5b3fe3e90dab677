#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that includes point down the layers, never up or sideways.

    platform < resources < link < store < telemetry < flight < app/jobs < app < front ends

app/jobs is the jobs and what they run on: the job bodies (app/jobs/), the
runner and its results, the application context, the settings, the status
channel and the viewer launch (RUNNER below). app/ is the front ends' shared
code above them (list views, dialogs, window services); the front ends are
app/gui/ (Qt), app/win32/ (the native Windows window) and cli/, and none
includes another. tools/,
tests/, bench/ and fuzz/ may include anything. An include that breaks the
order fails the check unless scripts/layer_exceptions.txt lists it with the
reason it is still there; a listed exception that is gone is reported so that
its line can go too.

It also reports two files of the layered folders that include each other,
whatever their layers: two headers that include each other, and two units (a
header and its .cpp) whose .cpp files each include the other's header (a.cpp
including b.h while b.cpp includes a.h is a circle between a and b).

Usage: check_layers.py [SOURCE_DIR]
"""
import os
import re
import sys

RANK = {"platform": 0, "resources": 1, "link": 2, "store": 3, "telemetry": 4, "flight": 5, "app/jobs": 6,
        "app": 7, "app/gui": 8, "app/win32": 8, "cli": 8}
# The files of app/ that belong with the jobs (the runner's layer).
RUNNER = {"app/job_runner.h", "app/job_runner.cpp", "app/job_result.h", "app/job_result.cpp", "app/job_bodies.cpp",
          "app/app_context.h", "app/app_context.cpp", "app/settings.h", "app/settings.cpp", "app/status_channel.h",
          "app/viewer_launch.h", "app/viewer_launch.cpp"}
FREE = ("tools", "tests", "bench", "fuzz", "build")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The layer of a file or include path, or None outside the layers."""
    for front_end in ("app/gui", "app/win32"):
        if path.startswith(front_end + "/"):
            return front_end
    if path.startswith("app/jobs/") or path in RUNNER:
        return "app/jobs"
    top = path.split("/", 1)[0]
    return top if top in RANK else None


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
    for folder in ("platform", "resources", "link", "store", "telemetry", "flight", "app", "app/gui", "app/win32",
                   "cli"):
        for dirpath, dirnames, files in os.walk(os.path.join(root, folder)):
            rel_dir = os.path.relpath(dirpath, root)
            if folder == "app" and rel_dir.startswith(("app/gui", "app/win32")):
                continue  # walked as its own layer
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
