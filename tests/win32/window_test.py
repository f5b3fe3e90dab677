#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""ZOR_Read.exe under wine on a virtual X server, against the Linux vantrel-sim.

The unit serves its demo card on a pseudo-terminal that wine shows the window
as COM7. xdotool clicks and types into the window as a user would (wine's
windows are X windows); zor-window-texts.exe reads what its controls show.
First a window whose port has no adapter: "Read SD Card Records" brings the
Retry/Cancel box, Retry brings it again, Cancel leaves the status "Idle".
Then the steps: start, "Read SD Card Records" (the Telemetry list as zor-read-cli
lists it), choose "Sound", select the first line, "Save to file" through the
save dialog (the .wav byte for byte as zor-read-cli's, "Saved <file>" in the
status field), F1 for the About box, "Export CSV…" of a recording from the
record list's menu (the CSV byte for byte as zor-read-cli's), Enter on a record line (the save dialog again; Escape
cancels it), Escape closes the window (exit code 0). Last, the window on a
screen of 150 % (144 dots per inch): laid out at that scale.

    tests/win32/window_test.py LINUX_BUILD WINDOWS_BUILD
    tests/win32/window_test.py LINUX_BUILD WINDOWS_BUILD --screenshot OUT.png
The second form only reads the card and takes a picture of the main window
with its record list (scripts/screenshot.sh --windows; needs LINUX_BUILD's
zor-grab). Prints one line per check and "N passed, N failed"; exits 1 on a
failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from wine_checks import ROOT, WINE, check, start_line_program, summary
TITLE = " ZOR_Read"
PORT = "COM7"
IDC_READ_SD, IDC_RECORD_LIST, IDC_STATUS, IDC_DOWNLOAD, IDC_CATEGORY = 1000, 1001, 1002, 1003, 1011
# The flight view's controls (frontends/win32/flight_window.h).
FV_EXPORT_GPX, FV_PARAMETERS, FV_UNTICK_ALL, FV_PLOT, FV_MAP, FV_SUMMARY_LINE, FV_SUMMARY, FV_LOAD_TEXT = \
    2007, 2010, 2011, 2012, 2014, 2015, 2016, 2017
FV_GPS_CLOCK, FV_LOCAL_TIME = 2004, 2021
# The window's time zone (wine takes it from TZ): local time is UTC + 5:30 all year.
ZONE, ZONE_OFFSET_S = "Asia/Kolkata", 5 * 3600 + 30 * 60

def start_xvfb():
    """A virtual X server on a free display; returns it and the display name."""
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return x, ":" + number.decode().strip()



class Window:
    """The running ZOR_Read.exe, seen through xdotool and zor-window-texts.exe."""

    def __init__(self, windows_build, display):
        self.build = windows_build
        self.display = display
        self.env = dict(os.environ, DISPLAY=display, ZOR_WINE_DISPLAY=display)
        self.texts_exe = os.path.join(windows_build, "tests", "win32", "zor-window-texts.exe")

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def state(self, title=TITLE):
        """The controls {id: (class, visible, enabled, x, y, w, h, text)} and the list lines
        {id: [(text, selected)]}; a line break in a text is "\\r\\n"."""
        p = subprocess.run([WINE, self.build, self.texts_exe, title], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        if p.returncode != 0:
            return None
        controls, lines = {}, {}
        self.focus = None
        self.item_data = {}
        for n, raw in enumerate(p.stdout.decode("utf-8", errors="replace").splitlines()):
            f = raw.rstrip("\r").split(" ")
            if f[0] == "C":
                # The controls nobody addresses (texts, frames) by their place.
                key = int(f[1]) if int(f[1]) not in (-1, 0xFFFF) else ("static", n)
                controls.setdefault(key, (f[2], f[3] == "1", f[4] == "1", int(f[5]), int(f[6]), int(f[7]),
                                                int(f[8]), " ".join(f[9:])))
            elif f[0] == "F":
                self.focus = int(f[1])
            elif f[0] == "L":
                lines.setdefault(int(f[1]), []).append((" ".join(f[4:]), f[3] == "1"))
            elif f[0] == "D":
                self.item_data.setdefault(int(f[1]), []).append(int(f[3]))
        return controls, lines

    def wait_for(self, predicate, timeout=30, title=TITLE):
        deadline = time.time() + timeout
        s = None
        while time.time() < deadline:
            s = self.state(title)
            if s and predicate(*s):
                return s
            time.sleep(0.3)
        return s

    def click(self, control, dx=None, dy=None, button=1):
        _, _, _, x, y, w, h, _ = control
        self.xdotool("mousemove", x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy),
                     "click", button)

    def grab(self, x_window, linux_build, out):
        """A picture of an X window (the build's zor-grab), the pointer moved away first."""
        info = subprocess.run(["xwininfo", "-id", x_window], env=self.env, stdout=subprocess.PIPE).stdout.decode()
        val = {k: int(line.split(":")[1]) for line in info.splitlines() for k in
               ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height") if line.strip().startswith(k)}
        self.xdotool("mousemove", 0, 0)
        time.sleep(1)
        return subprocess.run([os.path.join(linux_build, "zor-grab"), out] +
                              [str(val[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                     "Height")], env=self.env, stderr=subprocess.DEVNULL).returncode

    def find_x_window(self, name, timeout=20):
        deadline = time.time() + timeout
        while True:
            p = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            ids = p.stdout.split()
            if ids:
                return ids[0].decode()
            if time.time() >= deadline:
                return None
            time.sleep(0.3)


def open_flight_view(w, controls):
    """ "View" of the first record line from its menu; once the recording is read:
    (X window, controls, lines, title) of the flight view, or None."""
    w.click(controls[IDC_RECORD_LIST], dy=6, button=3)
    time.sleep(1)
    w.xdotool("key", "Down", "Return")  # "View", the menu's first entry
    deadline = time.time() + 120
    while time.time() < deadline:
        x_view = w.find_x_window("^Flight view \u2013", timeout=5)
        if x_view:
            title = "Flight view *"  # the view, not its boxes ("Flight view")
            s = w.state(title)
            if s and not s[0][FV_LOAD_TEXT][1] and len(s[1].get(FV_SUMMARY, [])) > 1 and \
                    s[0][FV_SUMMARY_LINE][7].startswith("Duration"):
                return x_view, s[0], s[1], title
        time.sleep(0.5)
    return None


def seconds_of_day(text):
    """ "05:42:10" or "05:42:10.5" -> seconds since midnight, None for another form."""
    parts = text.split(":")
    if len(parts) != 3 or not all(p.replace(".", "", 1).isdigit() for p in parts):
        return None
    return int(parts[0]) * 3600 + int(parts[1]) * 60 + float(parts[2])


def check_overlay_by_drag(w, plot, title):
    """The second strip's heading dragged onto the first strip draws its
    parameter there (its value's line then starts with "+ "); the first
    strip's menu gives it its own strip again. Three strips are ticked."""
    area_top, area_h = plot[4] + 4, plot[6] - 4 - 22  # the strips, above the time axis (96 dots per inch)
    strip_h = (area_h - 2 * 6) // 3
    x = plot[3] + plot[5] // 2
    heading = area_top + strip_h + 6 + 8
    first = area_top + strip_h // 2
    overlaid = lambda c, l: sum(v.startswith("+ ") for v in c[FV_PLOT][7].split("\\n"))
    w.xdotool("mousemove", x, heading, "mousedown", 1)
    for step in range(1, 6):
        time.sleep(0.1)
        w.xdotool("mousemove", x, heading + (first - heading) * step // 5)
    w.xdotool("mouseup", 1)
    s = w.wait_for(lambda c, l: overlaid(c, l) == 1, timeout=10, title=title)
    check(s is not None, "a strip's heading dragged onto another strip draws its parameter there",
          s and s[0][FV_PLOT][7])
    w.xdotool("mousemove", x, first, "click", 3)
    time.sleep(1)
    w.xdotool("key", "Down", "Return")  # "Draw … in a strip of its own", the menu's one entry
    s = w.wait_for(lambda c, l: overlaid(c, l) == 0, timeout=10, title=title)
    check(s is not None, "the strip's menu gives the overlaid parameter its own strip again", s and s[0][FV_PLOT][7])


def check_parameter_drag(w, fv, plot, title):
    """A parameter of the list that is not ticked, dragged from its line onto
    the first strip: ticked, and drawn in that strip (its value's line starts
    with "+ "); the strip's menu gives it its own strip again."""
    s = w.state(title)
    lines = [t for t, _ in s[1].get(FV_PARAMETERS, [])] if s else []
    ticks = w.item_data.get(FV_PARAMETERS, [])
    row = next((i for i, (t, d) in enumerate(zip(lines, ticks)) if d == 0 and not t.endswith(")")), None)
    check(row is not None, "an unticked parameter in the list", list(zip(lines, ticks)))
    if row is None:
        return
    box, row_h = fv[FV_PARAMETERS], 23  # a line of the list at 96 dots per inch
    x0, y0 = box[3] + 2 + 20 + 13 + 5 + 20, box[4] + 2 + row * row_h + row_h // 2  # on its text, past the box
    area_top = plot[4] + 4
    x1, y1 = plot[3] + plot[5] // 2, area_top + 30  # inside the first strip
    overlaid = lambda c, l: sum(v.startswith("+ ") for v in c[FV_PLOT][7].split("\\n"))
    w.xdotool("mousemove", x0, y0, "mousedown", 1)
    for step in range(1, 8):
        time.sleep(0.1)
        w.xdotool("mousemove", x0 + (x1 - x0) * step // 7, y0 + (y1 - y0) * step // 7)
    w.xdotool("mouseup", 1)
    s = w.wait_for(lambda c, l: overlaid(c, l) == 1 and w.item_data.get(FV_PARAMETERS, [])[row:row + 1] == [1],
                   timeout=10, title=title)
    check(s is not None, "a parameter dragged from the list onto a strip is ticked and drawn there",
          s and (s[0][FV_PLOT][7], w.item_data.get(FV_PARAMETERS)))
    w.xdotool("mousemove", x1, y1, "click", 3)
    time.sleep(1)
    w.xdotool("key", "Down", "Return")  # "Draw … in a strip of its own"
    s = w.wait_for(lambda c, l: overlaid(c, l) == 0, timeout=10, title=title)
    check(s is not None, "the strip's menu gives the dropped parameter its own strip", s and s[0][FV_PLOT][7])


def ticked_section(ini):
    """The [TickedParameters] entries of a settings file: [(device, labels)]."""
    with open(ini, encoding="latin-1") as f:
        text = f.read().replace("\r\n", "\n")
    if "[TickedParameters]\n" not in text:
        return []
    section = text.split("[TickedParameters]\n", 1)[1].split("\n[", 1)[0]
    return [tuple(line.split("=", 1)) for line in section.splitlines() if "=" in line]


def close_flight_view(w, fv):
    """Ctrl+W in the view; True once it is gone."""
    w.click(fv[FV_PLOT])
    w.xdotool("key", "ctrl+w")
    deadline = time.time() + 20
    while w.find_x_window("^Flight view", timeout=0) is not None and time.time() < deadline:
        time.sleep(0.5)
    return w.find_x_window("^Flight view", timeout=0) is None


def check_local_time(w, fv, title):
    """ "Local time" waits for "GPS time (UTC)"; then the cursor's time is the
    GPS clock's in UTC, and in the window's zone once "Local time" is ticked."""
    check(fv[FV_GPS_CLOCK][2] and not fv[FV_LOCAL_TIME][2], "Local time is offered only with GPS time",
          (fv[FV_GPS_CLOCK][2], fv[FV_LOCAL_TIME][2]))
    cursor_time = lambda c: seconds_of_day(c[FV_PLOT][7].split("\\n")[0])
    w.click(fv[FV_GPS_CLOCK])
    s = w.wait_for(lambda c, l: c[FV_LOCAL_TIME][2] and cursor_time(c) is not None, timeout=10, title=title)
    utc = cursor_time(s[0]) if s else None
    w.click(fv[FV_LOCAL_TIME])
    s = w.wait_for(lambda c, l: cursor_time(c) not in (None, utc), timeout=10, title=title)
    local = cursor_time(s[0]) if s else None
    check(utc is not None and local is not None and abs((local - utc) % 86400 - ZONE_OFFSET_S) < 1,
          "Local time shows the cursor's GPS time in the window's zone (%s)" % ZONE, (utc, local))
    w.click(fv[FV_LOCAL_TIME])
    w.click(fv[FV_GPS_CLOCK])


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def set_screen_scale(windows_build, wine_env, dpi):
    """The wine prefix's screen scale in dots per inch (None: the default, 96);
    programs started after it use it."""
    key = ["HKCU\\Control Panel\\Desktop", "/v", "LogPixels"]
    args = ["add"] + key + ["/t", "REG_DWORD", "/d", str(dpi), "/f"] if dpi else ["delete"] + key + ["/f"]
    subprocess.run([WINE, windows_build, "reg"] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], env=wine_env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=wine_env, stderr=subprocess.DEVNULL)


def check_at_150_percent(w, start_app, at_96, windows_build, wine_env):
    """On a screen of 144 dots per inch the window lays itself out at that
    scale (it says it is aware of the screen's scale, so it is not drawn at
    96 and stretched): its buttons, fields and box grow with it."""
    set_screen_scale(windows_build, wine_env, 144)
    _, app = start_app("at-150-percent", "COM19")
    try:
        s = w.wait_for(lambda c, l: IDC_READ_SD in c and c[IDC_READ_SD][1], timeout=60)
        ratios = {}
        for control in (IDC_READ_SD, IDC_STATUS, IDC_CATEGORY):
            if s and control in s[0] and control in at_96:
                ratios[control] = (round(s[0][control][5] / at_96[control][5], 2),
                                   round(s[0][control][6] / at_96[control][6], 2))
        # The dialog's units follow the font's size at that scale, which
        # rounds: 1.4 to 1.5 for buttons and fields, less for the box's
        # height (its text's line). A window drawn at 96 and stretched
        # would measure 1.0.
        check(len(ratios) == 3 and all(1.25 <= r <= 1.6 for pair in ratios.values() for r in pair),
              "at 150 % the window's controls are laid out at that scale (about 1.4 to 1.5 times)", ratios)
        w.xdotool("key", "Escape")
        app.wait(timeout=20)
    finally:
        if app.poll() is None:
            app.kill()
        set_screen_scale(windows_build, wine_env, None)


def main():
    args = sys.argv[1:]
    shot = flight_shot = None
    for flag in ("--screenshot", "--flight-screenshot"):
        if flag in args:
            i = args.index(flag)
            path = os.path.abspath(args[i + 1])
            del args[i:i + 2]
            if flag == "--screenshot":
                shot = path
            else:
                flight_shot = path
    linux_build, windows_build = (os.path.abspath(a) for a in args[:2])
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        version = next(line.split()[2] for line in f if line.startswith("project(ZOR_Read VERSION "))
    vantrel = os.path.join(linux_build, "tools", "vantrel-sim")
    cli = os.path.join(linux_build, "zor-read-cli")
    work = tempfile.mkdtemp(prefix="zor-window-test-")
    os.environ["TZ"] = ZONE  # for every program, so both builds' outputs stay alike
    started = []
    app = None
    wine_env = dict(os.environ, WINEPREFIX=os.path.join(windows_build, "wine-prefix"))
    try:
        subprocess.run([WINE, windows_build, "--init"], check=True)
        xvfb, display = start_xvfb()
        started.append(xvfb)
        unit, _ = start_line_program([vantrel, "--link", os.path.join(work, "vantrel")], "vantrel-sim: serving on ")
        started.append(unit)
        pty = os.path.realpath(os.path.join(work, "vantrel"))
        subprocess.run([WINE, windows_build, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", PORT, "/d", pty, "/f"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The wine server reads the port map when it starts.
        subprocess.run(["wineserver", "-k"], env=wine_env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=wine_env, stderr=subprocess.DEVNULL)

        # What the Linux build lists and saves, to compare with.
        lin_list = subprocess.run([cli, "--port", pty, "list", "telemetry"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout.decode("latin-1").splitlines()
        expected_wav = os.path.join(work, "linux.wav")
        subprocess.run([cli, "--port", pty, "download", "sound", "1", "-o", expected_wav], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

        w = Window(windows_build, display)

        def start_app(name, port):
            folder = os.path.join(work, name)
            os.makedirs(folder)
            shutil.copy2(os.path.join(windows_build, "ZOR_Read.exe"), folder)
            with open(os.path.join(folder, "ZOR_Read.ini"), "w", newline="\r\n") as f:
                f.write("[Adapter]\nPort=%s\n" % port)
            return folder, subprocess.Popen([WINE, windows_build, os.path.join(folder, "ZOR_Read.exe")], env=w.env,
                                            cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)

        if not shot:
            # No adapter on the port named: the job's Retry/Cancel box comes
            # from the worker to the window; Retry asks again, Cancel gives
            # up, which is no failure (the status stays "Idle").
            _, app = start_app("no-adapter", "COM19")
            s = w.wait_for(lambda c, l: IDC_READ_SD in c and l.get(IDC_CATEGORY), timeout=60)
            boxes = []
            if s:
                w.click(s[0][IDC_READ_SD])
                for answer in ("Return", "Escape"):  # Retry (the default button), then Cancel
                    box = w.wait_for(lambda c, l: any(v[7].startswith("USB adapter Error!") for v in c.values()),
                                     timeout=30, title="Error")
                    boxes.append(box is not None)
                    if box:
                        w.xdotool("key", answer)
                        time.sleep(1)
            s = w.wait_for(lambda c, l: c[IDC_STATUS][7] == "Idle" and w.find_x_window("^Error$", timeout=0) is None,
                           timeout=20)
            check(boxes == [True, True] and s is not None and s[0][IDC_STATUS][7] == "Idle",
                  "no adapter: the Retry/Cancel box, again after Retry; Cancel leaves the status Idle",
                  "boxes %r, status %r" % (boxes, s and s[0][IDC_STATUS][7]))
            w.xdotool("key", "Escape")
            try:
                app.wait(timeout=20)
            except subprocess.TimeoutExpired:
                app.kill()

        folder, app = start_app("win", PORT)

        s = w.wait_for(lambda c, l: IDC_READ_SD in c and c[IDC_READ_SD][1] and l.get(IDC_CATEGORY), timeout=180)
        check(s is not None and s[0][IDC_READ_SD][1], "the window opens with its buttons")
        if not s:
            return
        controls, lines = s
        at_96 = controls
        check([t for t, _ in lines[IDC_CATEGORY]] == ["Mx", "Profile", "Sound", "Config", "Telemetry"] and
              controls[IDC_CATEGORY][7] == "Telemetry", "the category box: five areas, Telemetry chosen",
              lines.get(IDC_CATEGORY))
        # Tab goes round the controls in the narrow window's view only, in
        # the template's order, from "Exit".
        order = [w.focus]
        for _ in range(7):
            w.xdotool("key", "Tab")
            time.sleep(0.2)
            w.state()
            order.append(w.focus)
        check(order == [2, IDC_READ_SD, IDC_STATUS, 1010, 1018, 1020, 1021, 2],
              "Tab order in the narrow window: only what is in view, from Exit round to Exit", order)
        narrow = subprocess.run(["xdotool", "search", "--name", "^ ZOR_Read$", "getwindowgeometry"], env=w.env,
                                stdout=subprocess.PIPE).stdout.decode()

        w.click(controls[IDC_READ_SD])
        s = w.wait_for(lambda c, l: len(l.get(IDC_RECORD_LIST, [])) >= len(lin_list) > 0 and
                       c[IDC_STATUS][7] == "Idle", timeout=180)
        controls, lines = s
        listed = [t for t, _ in lines.get(IDC_RECORD_LIST, [])]
        check(listed == lin_list, "Read SD Card Records lists the Telemetry catalogue as zor-read-cli does",
              "window: %r\nlinux:  %r" % (listed, lin_list))
        check(controls[IDC_DOWNLOAD][1] and not controls[IDC_DOWNLOAD][2] and
              controls[IDC_DOWNLOAD][7] == "Download to OV", "Download shown, disabled, as \"Download to OV\"")
        wide = subprocess.run(["xdotool", "search", "--name", "^ ZOR_Read$", "getwindowgeometry"], env=w.env,
                              stdout=subprocess.PIPE).stdout.decode()
        check(narrow != wide, "the window widens for the record list", narrow + wide)

        if shot:
            win = subprocess.run(["xdotool", "search", "--name", "^ ZOR_Read$"], env=w.env,
                                 stdout=subprocess.PIPE).stdout.split()[0].decode()
            rc = w.grab(win, linux_build, shot)
            check(rc == 0 and os.path.exists(shot), "picture of the window written to " + shot)
            if flight_shot:
                view = open_flight_view(w, controls)
                if view:
                    # A point of the flight under the cursor, so that the strips show values.
                    c = view[1][FV_PLOT]
                    w.xdotool("mousemove", c[3] + c[5] * 2 // 3, c[4] + c[6] // 3, "click", 1)
                    time.sleep(1)
                    rc = w.grab(view[0], linux_build, flight_shot)
                check(view is not None and rc == 0 and os.path.exists(flight_shot),
                      "picture of the flight view written to " + flight_shot)
            return

        # The About box (F1): the version, the licence, the folders in use
        # (an unpacked copy keeps its files beside itself).
        w.click(controls[IDC_STATUS])
        w.xdotool("key", "F1")
        about = w.wait_for(lambda c, l: len(c) >= 4, timeout=20, title="About ZOR_Read")
        texts = [c[7] for c in about[0].values()] if about else []
        check(any(t == "ZOR_Read, Version %s" % version for t in texts) and
              any("GPL-3.0-or-later" in t for t in texts) and any(winpath(folder) in t for t in texts),
              "F1: the About box names the version, the licence and the folder in use", texts)
        if about:
            w.xdotool("key", "Escape")
            w.wait_for(lambda c, l: True, timeout=1)

        # The first recording as CSV from the record list's menu, as
        # zor-read-cli export 1 --csv writes it.
        w.click(controls[IDC_RECORD_LIST], dy=6, button=3)
        time.sleep(1)
        w.xdotool("key", "Down", "Down", "Return")  # past "View" (not on Windows yet) to "Export CSV…"
        dialog = w.find_x_window("^Save")
        check(dialog is not None, "Export CSV… from the record list's menu opens the save dialog")
        csv = os.path.join(folder, "first.csv")
        if dialog:
            time.sleep(1)
            w.xdotool("key", "ctrl+a")
            w.xdotool("type", "--delay", "20", winpath(csv))
            w.xdotool("key", "Return")
        box = w.wait_for(lambda c, l: any(v[7].startswith("Written") for v in c.values()), timeout=90,
                         title="ZOR_Read")
        texts = [c[7] for c in box[0].values()] if box else []
        check("Written: " + winpath(csv) in texts, "a box tells the CSV written", texts)
        if box:
            w.xdotool("key", "Return")
        expected_csv = os.path.join(work, "linux.csv")
        subprocess.run([cli, "--port", pty, "export", "1", "--csv", expected_csv], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        ok = os.path.exists(csv) and os.path.exists(expected_csv) and \
            open(csv, "rb").read() == open(expected_csv, "rb").read()
        check(ok, "the CSV is byte for byte zor-read-cli's (%d bytes)" %
              (os.path.getsize(csv) if os.path.exists(csv) else -1))
        s = w.wait_for(lambda c, l: w.find_x_window("^ZOR_Read$", timeout=0) is None, timeout=10)
        controls, lines = s

        # The flight view: "View" of the first recording (a demo GPS flight)
        # from the record list's menu. The parameter list ticks the first
        # three numbers; the summary, the cursor's values and the scale bar
        # read from outside; a GPX export from the view is byte for byte
        # zor-read-cli's export of the same recording.
        view = open_flight_view(w, controls)
        check(view is not None, "View from the record list's menu opens the flight view of the recording")
        if view:
            x_view, fv, fl, title = view
            params = [(t, d) for (t, _), d in zip(fl.get(FV_PARAMETERS, []), w.item_data.get(FV_PARAMETERS, []))]
            ticked = [t for t, d in params if d == 1 and not t.endswith(")")]
            check(len(ticked) == 3 and any(t.endswith(")") and d == 2 for t, d in params),
                  "three parameters ticked, their device's box partly", params)
            rows = [t.split("\t") for t, _ in fl.get(FV_SUMMARY, [])]
            line = fv[FV_SUMMARY_LINE][7]
            check(rows[:1] == [["Device", "Parameter", "Min", "Max", "Last"]] and len(rows) > 3 and
                  all(len(r) == 5 and r[2] and r[3] and r[4] for r in rows[1:]) and
                  line.startswith("Duration ") and "Track points " in line and "Track points 0" not in line,
                  "the summary: its line and a row per parameter with min, max and last", (line, rows))
            check(fv[FV_MAP][7].endswith(" m") or fv[FV_MAP][7].endswith(" km"),
                  "the map shows the track with a scale bar", fv[FV_MAP][7])
            # A click into the plots puts the cursor there: its time and the three values.
            c = fv[FV_PLOT]
            w.xdotool("mousemove", c[3] + c[5] // 2, c[4] + c[6] // 3, "click", 1)
            s = w.wait_for(lambda c, l: len(c[FV_PLOT][7].split("\\n")) == 4, timeout=10, title=title)
            cursor = s[0][FV_PLOT][7].split("\\n") if s else []
            check(len(cursor) == 4 and ":" in cursor[0] and all(v.split(": ")[-1] not in ("", "\u2013")
                                                                 for v in cursor[1:]),
                  "a click in the plots: the cursor's time and the three ticked values", cursor)
            check_overlay_by_drag(w, c, title)
            check_parameter_drag(w, fv, c, title)
            check_local_time(w, fv, title)
            # "Untick all", then the first parameter's box ticked by a click.
            w.click(fv[FV_UNTICK_ALL])
            s = w.wait_for(lambda c, l: set(w.item_data.get(FV_PARAMETERS, [1])) == {0}, timeout=10, title=title)
            check(s is not None, "Untick all: no parameter ticked", w.item_data.get(FV_PARAMETERS))
            if s:
                box = s[0][FV_PARAMETERS]
                row_h = 23  # a line of the list at 96 dots per inch (font height and margins)
                w.xdotool("mousemove", box[3] + 2 + 20 + 6, box[4] + 2 + row_h + row_h // 2, "click", 1)
                s = w.wait_for(lambda c, l: w.item_data.get(FV_PARAMETERS, [0, 0])[:2] == [2, 1], timeout=10,
                               title=title)
                check(s is not None, "a click on a parameter's box ticks it (its device's box partly)",
                      w.item_data.get(FV_PARAMETERS))
            ticks_before = list(w.item_data.get(FV_PARAMETERS, []))
            # GPX from the view through its save dialog.
            w.click(fv[FV_EXPORT_GPX])
            dialog = w.find_x_window("^Save")
            gpx = os.path.join(folder, "view.gpx")
            if dialog:
                time.sleep(1)
                w.xdotool("key", "ctrl+a")
                w.xdotool("type", "--delay", "20", winpath(gpx))
                w.xdotool("key", "Return")
            box = w.wait_for(lambda c, l: any(v[7].startswith("Written") for v in c.values()), timeout=60,
                             title="Flight view")
            texts = [c[7] for c in box[0].values()] if box else []
            check("Written: " + winpath(gpx) in texts, "the flight view's Export GPX… writes the file", texts)
            if box:
                w.xdotool("key", "Return")
            expected_gpx = os.path.join(work, "linux.gpx")
            subprocess.run([cli, "--port", pty, "export", "1", "--gpx", expected_gpx], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            ok = os.path.exists(gpx) and os.path.exists(expected_gpx) and \
                open(gpx, "rb").read() == open(expected_gpx, "rb").read()
            check(ok, "the view's GPX is byte for byte zor-read-cli's export (%d bytes)" %
                  (os.path.getsize(gpx) if os.path.exists(gpx) else -1))
            # The export's folder is remembered in the settings file, for the next GPX.
            with open(os.path.join(folder, "ZOR_Read.ini"), encoding="latin-1") as f:
                kept = [line.strip().split("=", 1)[1] for line in f if line.startswith("ExportGpx=")]
            check([k.rstrip("\\") for k in kept] == [winpath(folder)], "the view's export remembers its folder", kept)
            # Ctrl+W closes the view; the main window goes on.
            check(close_flight_view(w, fv), "Ctrl+W closes the flight view")
            s = w.wait_for(lambda c, l: True, timeout=5)
            controls, lines = s
            # The ticks are remembered per device: in the settings file, and
            # the recording shown again ticks the same (one, not the first three).
            kept = ticked_section(os.path.join(folder, "ZOR_Read.ini"))
            check(len([labels for _, labels in kept if labels]) == 1,
                  "the settings file remembers the ticked parameter under its device", kept)
            view = open_flight_view(w, controls)
            again = list(w.item_data.get(FV_PARAMETERS, [])) if view else None
            check(view is not None and again == ticks_before and again.count(1) == 1,
                  "the recording shown again ticks what was ticked before", (ticks_before, again))
            if view:
                check(close_flight_view(w, view[1]), "Ctrl+W closes the flight view again")
                s = w.wait_for(lambda c, l: True, timeout=5)
                controls, lines = s

        # "Sound": the category box takes the arrow keys.
        w.click(controls[IDC_CATEGORY])
        w.xdotool("key", "Up", "Up")
        s = w.wait_for(lambda c, l: c[IDC_CATEGORY][7] == "Sound" and c[IDC_DOWNLOAD][7] == "Save to file")
        controls, lines = s
        check(controls[IDC_CATEGORY][7] == "Sound" and controls[IDC_DOWNLOAD][7] == "Save to file" and
              lines.get(IDC_RECORD_LIST, [("", False)])[0][0].startswith("  1 "),
              "Sound chosen: its catalogue listed, \"Save to file\"", lines.get(IDC_RECORD_LIST))

        # The first line, then "Save to file" and the save dialog.
        w.click(controls[IDC_RECORD_LIST], dy=6)
        s = w.wait_for(lambda c, l: c[IDC_DOWNLOAD][2])
        controls, lines = s
        check(controls[IDC_DOWNLOAD][2] and lines[IDC_RECORD_LIST][0][1], "a selected line enables Save to file")
        w.click(controls[IDC_DOWNLOAD])
        dialog = w.find_x_window("^Save")
        check(dialog is not None, "the save dialog opens")
        saved = os.path.join(folder, "saved sound.wav")
        if dialog:
            time.sleep(1)
            w.xdotool("key", "ctrl+a")
            w.xdotool("type", "--delay", "20", winpath(saved))
            w.xdotool("key", "Return")
        s = w.wait_for(lambda c, l: c[IDC_STATUS][7].startswith("Saved"), timeout=60)
        controls, lines = s
        check(controls[IDC_STATUS][7] == "Saved saved sound.wav", "the status field: Saved <file>",
              controls[IDC_STATUS][7])
        ok = os.path.exists(saved) and os.path.exists(expected_wav) and \
            open(saved, "rb").read() == open(expected_wav, "rb").read()
        check(ok, "the saved .wav is byte for byte zor-read-cli's (%d bytes)" %
              (os.path.getsize(saved) if os.path.exists(saved) else -1))

        # Enter on a record line does what its button does: the save dialog again.
        files_before = sorted(os.listdir(folder))
        w.click(controls[IDC_RECORD_LIST], dy=6)
        time.sleep(0.5)
        w.xdotool("key", "Return")
        dialog = w.find_x_window("^Save")
        check(dialog is not None, "Enter on a record line opens the save dialog")
        if dialog:
            time.sleep(1)
            w.xdotool("key", "Escape")
        s = w.wait_for(lambda c, l: w.find_x_window("^Save", timeout=0) is None, timeout=10)
        gone = w.find_x_window("^Save", timeout=0) is None
        check(gone and s is not None and app.poll() is None and sorted(os.listdir(folder)) == files_before,
              "Escape cancels the dialog; the window stays, no file is written",
              "status %r, files %r" % (s and s[0][IDC_STATUS][7], os.listdir(folder)))

        # Escape on the window closes it.
        w.click(controls[IDC_STATUS])
        w.xdotool("key", "Escape")
        try:
            rc = app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 0, "Escape closes the window; exit code 0", rc)

        check_at_150_percent(w, start_app, at_96, windows_build, wine_env)
    finally:
        if app and app.poll() is None:
            app.kill()
        for p in reversed(started):
            p.kill()
            p.wait()
        subprocess.run([WINE, windows_build, "reg", "delete", "HKLM\\Software\\Wine\\Ports", "/v", PORT, "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], env=wine_env, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
