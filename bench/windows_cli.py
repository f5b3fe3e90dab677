#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows CLI under wine beside the Linux CLI, against vantrel-sim on a
pseudo-terminal (COM7 for wine), in the same run.

    bench/windows_cli.py LINUX_BUILD WINDOWS_BUILD [--runs N]

Each command runs with -v; its time is taken from its first line on standard
error (the job starts) to its summary line, so neither the process's start
(several seconds under wine) nor the link's opening counts. Reported as
ideal / measured, where ideal is every request and reply byte at 25,000 bytes
a second plus the unit's 1 ms answer delay per reply (the same ideal times as
bench/link_bench.h):
- the whole update of the demo card (median of N runs);
- the link read of the demo card's largest recording (1,100,131 bytes in
  2149 sectors): `export 4 --csv` less the update it starts with (the CSV's
  decoding and writing is counted too, a few tenths of a second).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE = os.path.join(ROOT, "scripts", "wine.sh")
IDEAL_UPDATE_S = 0.272   # bench/link_bench.h idealUpdateSeconds() for the demo card
IDEAL_READ_S = 45.03     # idealReadSeconds(2149 sectors, 1 ms)


def timed(argv, cwd):
    """Runs argv; seconds from its first line on standard error to its last."""
    p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    first = last = None
    for _ in iter(p.stderr.readline, b""):
        last = time.monotonic()
        if first is None:
            first = last
    if p.wait() != 0 or first is None:
        raise RuntimeError("%s failed (%d)" % (" ".join(argv), p.returncode))
    return last - first


def main():
    linux_build, windows_build = (os.path.abspath(a) for a in sys.argv[1:3])
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5
    work = tempfile.mkdtemp(prefix="zor-bench-", dir=windows_build)
    link = os.path.join(work, "vantrel")
    sim = subprocess.Popen([os.path.join(linux_build, "tools", "vantrel-sim"), "--link", link],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    env = dict(os.environ, WINEPREFIX=os.path.join(windows_build, "wine-prefix"))
    try:
        sim.stdout.readline()
        pty = os.path.realpath(link)
        subprocess.run([WINE, windows_build, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM7", "/d", pty,
                        "/f"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
        # The server stays up for the whole run (it reads the port map as it
        # starts), and wine's own services come up with no pipe of ours: a
        # service started by a timed run would hold its standard error open.
        subprocess.run(["wineserver", "-p"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run([WINE, windows_build, "cmd", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sides = {
            "Linux": ([os.path.join(linux_build, "zor-read-cli"), "--port", link], work),
            "Windows (wine)": ([WINE, windows_build, os.path.join(windows_build, "zor-read-cli.exe"), "--port", "COM7"],
                               work),
        }
        rows = []
        for name, (cli, cwd) in sides.items():
            updates = [timed(cli + ["-v", "update"], cwd) for _ in range(runs)]
            update = statistics.median(updates)
            export = timed(cli + ["-v", "export", "4", "--csv", os.path.join(work, name[0] + ".csv")], cwd)
            read = export - update
            rows.append((name, update, IDEAL_UPDATE_S / update, read, IDEAL_READ_S / read))
        print("| CLI | update (s, median of %d) | ideal / update | read of the largest recording (s) | ideal / read |"
              % runs)
        print("|---|---|---|---|---|")
        for name, update, ur, read, rr in rows:
            print("| %s | %.3f | %.3f | %.2f | %.3f |" % (name, update, ur, read, rr))
    finally:
        sim.terminate()
        sim.wait()
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())
