#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Before/after table of the main benchmarks: link read, update, replay,
export, real-time latency, flight conversion.

    scripts/bench_table.py [--runs N] [--only NAME,...] BUILD_DIR [BUILD_DIR...]

Each BUILD_DIR is a build of the project (say one of main and one of a
branch) with the six benchmarks and the stand-in programs (vantrel-sim,
orvane-sim) built; a figure a build cannot give shows as n/a. The benchmarks run N times (default
3), the build dirs taking turns back to back within each run, so that the load
of a shared machine weighs on all alike; the table shows the median of each
figure per build dir. Replay and export are shown with their UDP ping-pong
yardstick of the same run and the ratio to it. Run it from a folder that is
not the work tree when a tool lowers the priority of processes started there.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

# bench, benchmark filter, extra arguments, [(label, benchmark name prefix, counter or "real_time")]
BENCHES = [
    ("link_read", None, [], [("link read: ideal/measured", "BM_ReadRecordingOverPty", "ratio"),
                             ("link read: KiB/s", "BM_ReadRecordingOverPty", "KiB_per_s")]),
    ("bench_update", None, [], [("update: ideal/measured", "BM_UpdateOverPty", "ratio"),
                                ("update: measured s", "BM_UpdateOverPty", "measured_s")]),
    ("replay_bench", "Yardstick|Replay100k", ["--rounds=1"],
     [("replay: lines/s", "BM_Replay100kLines", "lines_per_s"),
      ("replay: yardstick round trips/s", "BM_PingPongYardstick", "lines_per_s"),
      ("replay: ratio to yardstick", "ratio", "")]),
    ("export_bench", None, ["--rounds=1"],
     [("export: lines/s", "BM_ExportLongRecording", "lines_per_s"),
      ("export: yardstick round trips/s", "BM_PingPongYardstick", "lines_per_s"),
      ("export: ratio to yardstick", "ratio", "")]),
    ("realtime_latency_bench", "BM_RealTimeLatency", [],
     [("real-time latency: median us", "BM_RealTimeLatency", "median_us"),
      ("real-time latency: p99 us", "BM_RealTimeLatency", "p99_us")]),
    ("flight_bench", "DemoRecording", [],
     [("flight files from 1.1 MB item: samples/s", "BM_FilesFromDemoRecording", "samples_per_s"),
      ("flight model from 1.1 MB item: samples/s", "BM_ModelFromDemoRecording", "samples_per_s")]),
]


def run_once(build, bench, flt, extra):
    exe = os.path.join(os.path.abspath(build), "bench", bench)
    if not os.access(exe, os.X_OK):
        return None
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    args = [exe, *extra, f"--benchmark_out={out}", "--benchmark_out_format=json"]
    if flt:
        args.append(f"--benchmark_filter={flt}")
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=tempfile.gettempdir(), check=False)
    try:
        with open(out) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    finally:
        os.unlink(out)
    figures = {}
    for b in data.get("benchmarks", []):
        name = b.get("name", "")
        for key, value in b.items():
            if isinstance(value, (int, float)):
                figures.setdefault(name.split("/")[0], {})[key] = float(value)
    return figures


def pick(figures, prefix, counter):
    if prefix == "ratio":
        rate = [v for k, v in figures.items() if k != "BM_PingPongYardstick" and "lines_per_s" in v]
        y = figures.get("BM_PingPongYardstick", {}).get("lines_per_s")
        return rate[0]["lines_per_s"] / y if rate and y else None
    return figures.get(prefix, {}).get(counter)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", default="", help="comma-separated bench names (default: all six)")
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    only = set(filter(None, a.only.split(",")))
    benches = [b for b in BENCHES if not only or b[0] in only]
    values = {}  # (label, build) -> [figure per run]
    for r in range(a.runs):
        for bench, flt, extra, rows in benches:
            for build in a.builds:
                print(f"run {r + 1}/{a.runs}: {bench} in {build}", file=sys.stderr, flush=True)
                figures = run_once(build, bench, flt, extra)
                for label, prefix, counter in rows:
                    v = pick(figures, prefix, counter) if figures else None
                    if v is not None:
                        values.setdefault((label, build), []).append(v)
    print("| figure (median of %d runs) | %s |" % (a.runs, " | ".join(a.builds)))
    print("|---|" + "---|" * len(a.builds))
    for bench, flt, extra, rows in benches:
        for label, prefix, counter in rows:
            cells = []
            for build in a.builds:
                v = values.get((label, build))
                cells.append("n/a" if not v else ("%.3g" % statistics.median(v) if statistics.median(v) < 10
                                                  else "%.0f" % statistics.median(v)))
                if v and len(v) > 1:
                    cells[-1] += " (%s)" % ", ".join(("%.2f" % x if x < 10 else "%.0f" % x) for x in v)
            print("| %s | %s |" % (label, " | ".join(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
