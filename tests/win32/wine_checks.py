# SPDX-License-Identifier: GPL-3.0-or-later
"""What the tests of the Windows programs under wine share: the project's
folders, one line per check with the tally, and the Linux helper programs
(vantrel-sim, orvane-sim) started and stopped."""
import os
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE = os.path.join(ROOT, "scripts", "wine.sh")

passed = 0
failed = 0


def check(ok, what, detail=""):
    """Prints "ok   what" or "FAIL what" (with the detail below) and counts it."""
    global passed, failed
    if ok:
        passed += 1
        print("ok   " + what)
    else:
        failed += 1
        print("FAIL " + what + (("\n     " + str(detail).replace("\n", "\n     ")) if detail else ""))
    sys.stdout.flush()


def summary():
    """Prints the tally; the exit code for it (1 when a check failed)."""
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


def start_line_program(argv, prefix, timeout=20):
    """Starts a program that announces itself with a first line starting with
    prefix; returns it and that line."""
    p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.time() + timeout
    while time.time() < deadline:
        line = p.stdout.readline().decode(errors="replace")
        if line.startswith(prefix):
            return p, line.strip()
        if not line and p.poll() is not None:
            break
    p.kill()
    raise RuntimeError("%s did not start" % argv[0])


def stop(p):
    """Ends a helper program: SIGTERM, then SIGKILL after 10 s."""
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
