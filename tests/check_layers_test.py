#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The layer check finds what it is there for, on small trees made here:
an include up a layer, two headers that include each other, and two units
whose .cpp files include each other's headers; a tree without them passes.

Usage: check_layers_test.py SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (name, {file: [included headers]}, the pairs or includes the check must name; [] = passes)
    ("clean", {"store/a.h": [], "store/a.cpp": ["store/a.h", "store/b.h"], "store/b.h": ["store/a.h"],
               "store/b.cpp": ["store/b.h"], "frontends/qt/w.cpp": ["store/a.h"]}, []),
    ("units", {"frontends/qt/dlg.h": [], "frontends/qt/dlg.cpp": ["frontends/qt/dlg.h", "frontends/qt/entry.h"],
               "frontends/qt/entry.h": [], "frontends/qt/entry.cpp": ["frontends/qt/entry.h", "frontends/qt/dlg.h"]},
     ["frontends/qt/dlg and frontends/qt/entry include each other"]),
    ("headers", {"link/x.h": ["link/y.h"], "link/y.h": ["link/x.h"]}, ["link/x and link/y include each other"]),
    ("up", {"store/s.cpp": ["flight/f.h"], "flight/f.h": []}, ["store/s.cpp:1: store includes flight/f.h"]),
    ("jobs under the windows' rules", {"jobs/r.cpp": ["ui/v.h"], "ui/v.h": []}, ["jobs/r.cpp:1: jobs includes ui/v.h"]),
    ("front ends apart", {"frontends/cli/m.cpp": ["frontends/qt/w.h"], "frontends/qt/w.h": []},
     ["frontends/cli/m.cpp:1: frontends/cli includes frontends/qt/w.h"]),
]


def main():
    script = os.path.join(sys.argv[1], "scripts", "check_layers.py")
    failed = 0
    for name, files, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, headers in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.writelines(f'#include "{h}"\n' for h in headers)
            run = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
            ok = (run.returncode == 0) == (not expected) and all(e in run.stdout for e in expected)
            if not ok:
                failed += 1
                print(f"{name}: rc={run.returncode}, expected {expected}\n{run.stdout}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
