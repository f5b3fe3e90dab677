#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""zor-read-cli.exe under wine against the Linux vantrel-sim and orvane-sim.

The unit serves its demo card on a pseudo-terminal that wine shows the
Windows program as COM7 (HKLM\\Software\\Wine\\Ports); the viewer stand-in
listens on loopback UDP. Each command runs twice, with the Linux build's
zor-read-cli and with the Windows one, each in a folder of its own beside its
own ZOR_Read.ini, and what they produce is compared: the records on standard
output (CR LF on Windows, the same lines), the .wav bytes, the lines the
viewer received, the CSV/GPX/KML files, the exit codes.

    tests/win32/system_test.py LINUX_BUILD WINDOWS_BUILD
Prints one line per check and "N passed, N failed" at the end; exits 1 on a failure.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import wine_checks
from wine_checks import WINE, check, start_line_program, stop, summary
# What Windows reports for a program ended by Ctrl-C (0xC000013A), of which a
# POSIX parent sees the low byte.
WINDOWS_CTRL_C_EXIT = 0xC000013A & 0xFF

class Side:
    """One build of the CLI in a folder of its own."""

    def __init__(self, name, folder, command):
        self.name = name
        self.folder = folder
        self.command = command  # the argv that runs the CLI

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, args, command=None, stdin=subprocess.DEVNULL):
        return subprocess.Popen((command or self.command) + args, cwd=self.folder, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run(self, args, timeout=180):
        p = self.start(args)
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            return -999, out, err
        return p.returncode, out, err






def restart_wine(windows_build, env):
    """Restarts the wine server (it reads the COM port map when it starts) and
    brings wine's own services up with no pipe of ours: a server or service
    that a test's run started would hold that run's output open."""
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run([WINE, windows_build, "cmd", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def lf(data):
    return data.replace(b"\r\n", b"\n")


def crlf_only(data):
    """Every line of a Windows program's text output ends in CR LF."""
    return data.count(b"\n") == data.count(b"\r\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    linux_build, windows_build = (os.path.abspath(a) for a in sys.argv[1:3])
    vantrel = os.path.join(linux_build, "tools", "vantrel-sim")
    orvane = os.path.join(linux_build, "tools", "orvane-sim")
    work = tempfile.mkdtemp(prefix="zor-wine-", dir=windows_build)
    units = []
    try:
        lin = Side("linux", os.path.join(work, "linux"), [os.path.join(work, "linux", "zor-read-cli")])
        win = Side("windows", os.path.join(work, "windows"),
                   [WINE, windows_build, os.path.join(work, "windows", "zor-read-cli.exe")])
        for side in (lin, win):
            os.makedirs(side.folder)
        shutil.copy2(os.path.join(linux_build, "zor-read-cli"), lin.folder)
        shutil.copy2(os.path.join(windows_build, "zor-read-cli.exe"), win.folder)
        shutil.copy2(os.path.join(windows_build, "tools", "orvane-sim.exe"), win.folder)

        # The unit on a pseudo-terminal, COM7 for wine.
        unit, line = start_line_program([vantrel, "--link", os.path.join(work, "vantrel")], "vantrel-sim: serving on ")
        units.append(unit)
        pty = os.path.realpath(os.path.join(work, "vantrel"))
        subprocess.run([WINE, windows_build, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM7", "/d", pty,
                        "/f"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, WINEPREFIX=os.path.join(windows_build, "wine-prefix"))
        restart_wine(windows_build, env)

        # The viewer: orvane-sim on a port of its own, recording what it gets.
        # Each CLI's ProgramPath starts a second instance on that port, which
        # hands the CLI's port over to the first (on Windows through a .cmd
        # file that runs the Windows build of orvane-sim).
        def viewer(out_name, side, *options):
            v, vline = start_line_program([orvane, "--port", "0", "--quiet", "--out", side.path(out_name)] +
                                          list(options), "orvane-sim: listening on ")
            port = int(vline.rsplit(":", 1)[1])
            if side is lin:
                launcher = side.path("start viewer.sh")
                with open(launcher, "w") as f:
                    f.write("#!/bin/sh\nexec '%s' --port %d --quiet \"$@\"\n" % (orvane, port))
                os.chmod(launcher, 0o755)
                program = launcher
            else:
                launcher = side.path("start viewer.cmd")
                with open(launcher, "w", newline="\r\n") as f:
                    f.write('@"%s" --port %d --quiet %%*\n' % (to_windows(win.path("orvane-sim.exe")), port))
                program = to_windows(launcher)
            with open(side.path("ZOR_Read.ini"), "w", newline="\r\n") as f:
                f.write("[Orvane]\nIpAddr=127.0.0.1\nUdpPort=%d\nProgramPath=%s\n" % (port, program))
            return v

        def to_windows(path):
            return "Z:" + path.replace("/", "\\")

        port_of = {lin: ["--port", os.path.join(work, "vantrel")], win: ["--port", "COM7"]}

        def both(args, what, timeout=180):
            results = {}
            for side in (lin, win):
                results[side] = side.run(port_of[side] + args, timeout)
            (lrc, lout, lerr), (wrc, wout, werr) = results[lin], results[win]
            check(lrc == wrc, what + ": the same exit code (%d)" % lrc,
                  "linux %d, windows %d\n%s\n%s" % (lrc, wrc, lerr.decode(errors="replace"),
                                                    werr.decode(errors="replace")))
            check(lf(wout) == lout, what + ": the same standard output",
                  "linux:\n%s\nwindows:\n%s" % (lout[:600].decode(errors="replace"), wout[:600].decode(errors="replace")))
            check(crlf_only(wout) and crlf_only(werr), what + ": Windows lines end in CR LF")
            return results

        for side in (lin, win):
            with open(side.path("ZOR_Read.ini"), "w") as f:
                f.write("[Orvane]\nIpAddr=127.0.0.1\n")

        r = both(["info"], "info")
        check(r[lin][0] == 0 and b"Vantrel" in r[lin][1], "info: the unit's information block")
        r = both(["update"], "update")
        check(r[lin][0] == 0 and len(r[lin][1].splitlines()) >= 4, "update: the Telemetry catalogue")
        for cat in ("mx", "profile", "sound", "config", "telemetry"):
            both(["list", cat], "list " + cat)
        both(["--json", "list", "sound"], "list sound --json")

        both(["download", "sound", "1", "-o", "sound1.wav"], "download sound 1")
        check(os.path.exists(lin.path("sound1.wav")) and read(lin.path("sound1.wav")) == read(win.path("sound1.wav")),
              "the .wav files are byte for byte the same")
        rc, _, err = win.run(["--port", "COM7", "download", "sound", "1", "-o", "NUL"])
        check(rc == 0 and not os.path.exists(win.path("NUL")) and not os.path.exists(win.path("NUL.part")),
              "a sound to NUL is written to the device, no file", err.decode(errors="replace"))

        # A recording exported to the viewer.
        received = {}
        for side in (lin, win):
            v = viewer("received.log", side)
            rc, out, err = side.run(port_of[side] + ["export", "2"])
            stop(v)
            check(rc == 0, side.name + ": export 2", err.decode(errors="replace"))
            received[side] = read(side.path("received.log"))
        check(len(received[lin]) > 10000 and received[lin] == received[win],
              "the viewer received the same lines from both (%d bytes)" % len(received[lin]))

        # convert of that .log to CSV, GPX and KML.
        for side in (lin, win):
            shutil.copy2(lin.path("received.log"), side.path("flight.log"))
        both(["convert", "flight.log", "--csv", "flight.csv", "--gpx", "flight.gpx", "--kml", "flight.kml"],
             "convert to CSV/GPX/KML")
        for ext in ("csv", "gpx", "kml"):
            a, b = lin.path("flight." + ext), win.path("flight." + ext)
            check(os.path.exists(a) and os.path.exists(b) and read(a) == read(b),
                  "the %s files are byte for byte the same" % ext.upper())
        check(b"\r\n" in read(win.path("flight.csv")) and crlf_only(read(win.path("flight.csv"))),
              "the CSV lines end in CR LF (on both)")
        # A file name in scripts beyond the ANSI code page reaches the
        # program whole from its command line.
        for name in ("Fl\u00fcge \u2708 \u20ac.csv", "\u98db\u884c.csv"):
            rc, _, err = win.run(["convert", "flight.log", "--csv", name])
            check(rc == 0 and os.path.exists(win.path(name)) and read(win.path(name)) == read(lin.path("flight.csv")),
                  "a CSV named %s is written under that name" % ascii(name), err.decode(errors="replace"))
        # Two new outputs that are one file on Windows (letter case, "/" and
        # "\\"): refused before anything is written, as one name twice is.
        for a, b in (("track.gpx", "TRACK.GPX"), ("out/track.gpx", "out\\track.gpx")):
            os.makedirs(win.path("out"), exist_ok=True)
            rc, _, err = win.run(["convert", "flight.log", "--gpx", a, "--kml", b])
            check(rc == 2 and b"are the same file" in err and not os.path.exists(win.path("track.gpx")) and
                  not os.path.exists(win.path("out/track.gpx")),
                  "--gpx %s --kml %s: the same file, exit 2, nothing written" % (a, b), "exit %d\n%s" % (rc, err))

        # Real-time mode for 10 s: both run their time and the viewer gets the live flight.
        for side in (lin, win):
            v = viewer("live.log", side)
            rc, out, err = side.run(port_of[side] + ["realtime", "--seconds", "10"], timeout=120)
            stop(v)
            lines = read(side.path("live.log")).splitlines() if os.path.exists(side.path("live.log")) else []
            check(rc == 0 and len(lines) > 20, "%s: realtime --seconds 10 (%d lines to the viewer)" % (side.name, len(lines)),
                  err.decode(errors="replace"))

        # No adapter named and none found: the error names the three ways.
        rc, out, err = win.run(["info"])
        text = err.decode(errors="replace")
        check(rc == 1 and "FTD2XX.dll not installed" in text and "no COM port described" in text and
              "[Adapter] Port" in text, "no adapter: exit 1, the three ways named", text)
        # The port from the settings file.
        with open(win.path("ZOR_Read.ini"), "w", newline="\r\n") as f:
            f.write("[Adapter]\nPort=COM7\n")
        rc, out, err = win.run(["info"])
        check(rc == 0 and lf(out) == r_info_out(lin, port_of), "[Adapter] Port=COM7 in ZOR_Read.ini")
        # The same file as Windows editors also save it: UTF-8 behind a byte
        # order mark, and UTF-16 ("Unicode").
        for form, data in (("UTF-8 with its mark", "\ufeff[Adapter]\r\nPort=COM7\r\n".encode("utf-8")),
                           ("UTF-16", "[Adapter]\r\nPort=COM7\r\n".encode("utf-16"))):
            with open(win.path("ZOR_Read.ini"), "wb") as f:
                f.write(data)
            rc, out, err = win.run(["info"])
            check(rc == 0 and lf(out) == r_info_out(lin, port_of), "[Adapter] Port=COM7 in a ZOR_Read.ini in " + form,
                  "exit %d\n%s" % (rc, err.decode(errors="replace")))

        # Ctrl-C during an export: a slow unit, a signal a few seconds in.
        stop(unit)
        slow, _ = start_line_program([vantrel, "--link", os.path.join(work, "vantrel"), "--answer-delay", "40"],
                                     "vantrel-sim: serving on ")
        units.append(slow)
        pty = os.path.realpath(os.path.join(work, "vantrel"))
        subprocess.run([WINE, windows_build, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM7", "/d", pty,
                        "/f"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        restart_wine(windows_build, env)
        # Ctrl-C as wine delivers it: a SIGINT to the program's process (what
        # a Ctrl-C typed in the terminal wine runs in sends) becomes the
        # console's CTRL_C_EVENT, handed to the program's console handler on
        # a thread of its own, as Windows does. Sent once the viewer has
        # received lines, so the export is under way.
        for side, want in ((lin, 130), (win, WINDOWS_CTRL_C_EXIT)):
            # A viewer that asks to wait on every 10th line (half a second
            # each), so that the lines arrive slower than they are counted
            # here: at full speed the whole recording can reach it between
            # two looks.
            v = viewer("stopped.log", side, "--wait-every", "10")
            p = side.start(port_of[side] + ["export", "2"])
            lines = 0
            deadline = time.time() + 90
            while time.time() < deadline and lines < 50 and p.poll() is None:
                time.sleep(0.2)
                if os.path.exists(side.path("stopped.log")):
                    lines = len(read(side.path("stopped.log")).splitlines())
            p.send_signal(signal.SIGINT)
            try:
                out, err = p.communicate(timeout=30)
                rc = p.returncode
            except subprocess.TimeoutExpired:
                p.kill()
                out, err = p.communicate()
                rc = -999
            stop(v)
            lines = len(read(side.path("stopped.log")).splitlines()) if os.path.exists(side.path("stopped.log")) else 0
            check(rc == want and b"interrupted" in err,
                  "%s: Ctrl-C during an export ends it with %d" % (side.name, want),
                  "exit %d\n%s" % (rc, err.decode(errors="replace")))
            check(50 <= lines < len(received[lin].splitlines()),
                  "%s: the export was stopped part-way (%d lines reached the viewer)" % (side.name, lines))
        stop(slow)

        # A silent unit.
        silent, _ = start_line_program([vantrel, "--link", os.path.join(work, "vantrel"), "--fail", "silent"],
                                       "vantrel-sim: serving on ")
        units.append(silent)
        pty = os.path.realpath(os.path.join(work, "vantrel"))
        subprocess.run([WINE, windows_build, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM7", "/d", pty,
                        "/f"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        restart_wine(windows_build, env)
        r = both(["info"], "a silent unit")
        check(r[win][0] == 3 and b"the unit did not answer" in r[win][2], "a silent unit: exit 3, said so")
    finally:
        for u in units:
            stop(u)
        if wine_checks.failed == 0:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("the files are kept in " + work)
    return summary()


_info_cache = {}


def r_info_out(lin, port_of):
    if "out" not in _info_cache:
        _info_cache["out"] = lin.run(port_of[lin] + ["info"])[1]
    return _info_cache["out"]


if __name__ == "__main__":
    # Stopped from outside: the programs it started are stopped too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
