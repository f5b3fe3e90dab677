#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows setup program under wine: a silent install (/S) into the build's
wine prefix puts ZOR_Read.exe, zor-read-cli.exe and the uninstaller in Program
Files, the Start-menu entry and the "Apps & features" entry with the version;
the installed zor-read-cli.exe runs `info` against the Linux vantrel-sim (the
same lines as the Linux build's) and, not allowed to write beside itself,
names the user's folders; a silent uninstall leaves nothing of ours under
Program Files, in the Start menu or in the registry. Also: the portable .zip
holds the two programs, which import only DLLs of Windows itself.

    tests/win32/installer_test.py LINUX_BUILD WINDOWS_BUILD
The setup program and the .zip are those scripts/package.sh windows built
into WINDOWS_BUILD. Prints one line per check and "N passed, N failed";
exits 1 on a failure.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from wine_checks import ROOT, WINE, check, summary
PORT = "COM8"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZOR_Read"

# Windows' own DLLs that the programs may import.
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
               "setupapi.dll", "user32.dll", "winmm.dll", "ws2_32.dll", "shell32.dll", "ole32.dll"}

def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project(ZOR_Read VERSION "):
                return line.split()[2]
    return "?"


def main():
    linux_build, windows_build = (os.path.abspath(a) for a in sys.argv[1:3])
    version = project_version()
    setups = glob.glob(os.path.join(windows_build, "zor-read-%s-win*-setup.exe" % version))
    zips = glob.glob(os.path.join(windows_build, "zor-read-%s-win*-portable.zip" % version))
    if not setups or not zips:
        print("FAIL no setup program or .zip in %s (scripts/package.sh windows builds them)" % windows_build)
        return 1
    prefix = os.path.join(windows_build, "wine-prefix")
    env = dict(os.environ, WINEPREFIX=prefix)
    drive_c = os.path.join(prefix, "drive_c")
    program_files = os.path.join(drive_c, "Program Files")
    installed = os.path.join(program_files, "ZOR_Read")
    start_menu = os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "ZOR_Read.lnk")
    work = tempfile.mkdtemp(prefix="zor-installer-test-")
    unit = None

    def wine(*args, timeout=180):
        p = subprocess.run([WINE, windows_build] + list(args), env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", errors="replace"), p.stderr.decode("utf-8", errors="replace")

    def settle():
        # The setup and the uninstaller hand their work to processes of their own.
        subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL, timeout=180)

    try:
        subprocess.run([WINE, windows_build, "--init"], check=True)
        before = set(os.listdir(program_files))

        rc, _, _ = wine(setups[0], "/S")
        settle()
        check(rc == 0, "silent install (/S) ends with 0", rc)
        files = sorted(os.listdir(installed)) if os.path.isdir(installed) else []
        check(files == ["Uninstall.exe", "ZOR_Read.exe", "zor-read-cli.exe"],
              "Program Files\\ZOR_Read holds the two programs and the uninstaller", files)
        check(os.path.exists(start_menu), "the Start-menu entry ZOR_Read")
        rc, out, _ = wine("reg", "query", UNINSTALL_KEY)
        check(rc == 0 and "DisplayVersion" in out and version in out and "Uninstall.exe" in out,
              "the uninstaller is listed with the version " + version, out)
        check(set(os.listdir(program_files)) - before == {"ZOR_Read"}, "nothing else under Program Files",
              set(os.listdir(program_files)) - before)

        # The installed command-line tool against the simulated unit, as COM8.
        vantrel = os.path.join(linux_build, "tools", "vantrel-sim")
        unit = subprocess.Popen([vantrel, "--link", os.path.join(work, "vantrel")], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(os.path.join(work, "vantrel")):
                break
            time.sleep(0.1)
        pty = os.path.realpath(os.path.join(work, "vantrel"))
        wine("reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", PORT, "/d", pty, "/f")
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        settle()
        cli = "C:\\Program Files\\ZOR_Read\\zor-read-cli.exe"
        rc, out, err = wine(cli, "--port", PORT, "info")
        lin = subprocess.run([os.path.join(linux_build, "zor-read-cli"), "--port", pty, "info"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode("latin-1")
        check(rc == 0 and out.replace("\r\n", "\n") == lin and lin, "the installed zor-read-cli.exe runs info",
              "rc %s\n%s%s" % (rc, out, err))
        rc, out, _ = wine(cli, "--help")
        check(rc == 0 and "AppData" in out, "installed, it keeps its files in the user's folders (--help)", out)

        rc, _, _ = wine("C:\\Program Files\\ZOR_Read\\Uninstall.exe", "/S")
        settle()
        check(rc == 0, "silent uninstall (/S) ends with 0", rc)
        check(not os.path.exists(installed), "nothing of ours left under Program Files",
              os.listdir(installed) if os.path.isdir(installed) else "")
        check(not os.path.exists(start_menu), "the Start-menu entry is gone")
        rc, _, _ = wine("reg", "query", UNINSTALL_KEY)
        check(rc != 0, "the uninstaller's entry is gone")

        with zipfile.ZipFile(zips[0]) as z:
            names = sorted(n.split("/", 1)[1] for n in z.namelist() if not n.endswith("/"))
            check(names == ["LICENSE.txt", "README.txt", "ZOR_Read.exe", "zor-read-cli.exe"],
                  "the portable .zip: the two programs, README and LICENSE", names)
            # The programs carry their C++ runtime: they import only DLLs every Windows has.
            z.extractall(work)
        objdump = ("x86_64" if "-win64-" in zips[0] else "i686") + "-w64-mingw32-objdump"
        for exe in ("ZOR_Read.exe", "zor-read-cli.exe"):
            path = glob.glob(os.path.join(work, "zor-read-*-portable", exe))
            out = subprocess.run([objdump, "-p"] + path[:1], stdout=subprocess.PIPE).stdout.decode()
            dlls = {line.split(":", 1)[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line}
            check(dlls and dlls <= SYSTEM_DLLS, exe + " imports only system DLLs", sorted(dlls - SYSTEM_DLLS))
    finally:
        if unit:
            unit.kill()
            unit.wait()
        subprocess.run([WINE, windows_build, "reg", "delete", "HKLM\\Software\\Wine\\Ports", "/v", PORT, "/f"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
