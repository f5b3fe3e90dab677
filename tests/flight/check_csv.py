#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a CSV file the way a user's tools do (Python's csv module, UTF-8) and
compares it cell by cell with the expected rows (a JSON list of lists of
strings, the header first). Exit 0 when equal; otherwise the first
difference on standard error and exit 1."""
import csv
import json
import sys


def main():
    path, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter=",", quotechar='"', strict=True))
    width = len(rows[0]) if rows else 0
    for n, row in enumerate(rows):
        if len(row) != width:
            print(f"row {n}: {len(row)} cells, the header has {width}", file=sys.stderr)
            return 1
    if len(rows) != len(expected):
        print(f"{len(rows)} rows, expected {len(expected)}", file=sys.stderr)
        return 1
    for n, (got, want) in enumerate(zip(rows, expected)):
        if got != want:
            for k, (g, w) in enumerate(zip(got, want)):
                if g != w:
                    print(f"row {n} cell {k}: {g!r}, expected {w!r}", file=sys.stderr)
                    return 1
            print(f"row {n}: {got!r}, expected {want!r}", file=sys.stderr)
            return 1
    # time_s and every numeric cell must read as a number with '.' as the point.
    for row in rows[1:]:
        float(row[0])
        int(row[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
