#!/usr/bin/env python3
"""The client's autostart entry as a desktop session meets it:

    autostart_session.py DIST_DIR

Runs the client from a program folder whose path has blanks, quotes and "$" in it, logs in
with the demo account, checks "start with the system" in the settings window and confirms (on
the virtual desktop the entry goes to the folder given as its session, never to the user's). The
entry the client wrote must pass desktop-file-validate, and launching it as a desktop session
does (GLib's desktop entry launcher, "gio launch", which GNOME, Xfce and others start their
autostart entries with) must start that very program: it is found running and holding the
one-client lock. Exits non-zero, saying why, otherwise.

("%" in a path is written as "%%", as entries must; GLib's launcher cannot start such a path,
its check for the program coming before the "%%" is undone, so the path here has none.)
"""
import fcntl
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from marvis_automation import Automation, Site, TourError, until  # noqa: E402


def processes_of(program):
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.readlink(entry / "exe") == str(program):
                    found.append(int(entry.name))
            except OSError:
                continue
    return found


def lock_held(path):
    try:
        with open(path, "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            fcntl.flock(lock, fcntl.LOCK_UN)
        return False
    except BlockingIOError:
        return True
    except FileNotFoundError:
        return False


def main():
    dist = pathlib.Path(sys.argv[1]).resolve()
    work = pathlib.Path(tempfile.mkdtemp(prefix="marvis-autostart-"))
    folder = work / "my \"programs\" $HOME"
    program = folder / "marvis"
    shutil.copytree(dist, folder, symlinks=True)
    runtime = work / "runtime"
    runtime.mkdir(mode=0o700)
    session = work / "session"
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env.update(XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(work / "config"))
    # In a sanitizer build the leak check at exit feeds the program's path to the symbolizer,
    # which cannot take the quotes in this one and waits for ever: other tests check for leaks.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    site = Site(dist, folder / "st.dat")
    client = None
    try:
        sock = work / "marvis.sock"
        # The virtual desktop's session folder stands for the user's session.
        client = subprocess.Popen([str(program), "--platform", "virtual", "--automation",
                                   str(sock), "--session", str(session)], env=env)
        a = Automation(sock)
        until("the login window", lambda: a.visible("Tfrm_Login"))
        a.log_in()
        a.call("click_control", window="Tfrm_Main", name="B_SysMsg")
        until("the settings window", lambda: a.visible("Tfrm_Setting"))
        a.call("click_control", window="Tfrm_Setting", name="C_AutoRun")
        a.call("click_control", window="Tfrm_Setting", name="B_Yes")
        until("the autostart entry", lambda: list((session / "autostart").glob("*.desktop")))
        entries = list((session / "autostart").glob("*.desktop"))
        a.call("quit")
        if client.wait(20) != 0:
            raise TourError(f"the client ended with {client.returncode}")
        if len(entries) != 1:
            raise TourError(f"one entry expected, found {entries}")
        if (work / "config" / "autostart").exists():
            raise TourError("the virtual desktop's client wrote into the real session")
        entry = entries[0]
        print(entry.read_text(), end="")

        checked = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                 text=True)
        if checked.returncode != 0 or checked.stdout.strip():
            raise TourError("desktop-file-validate: " + checked.stdout + checked.stderr)
        print("desktop-file-validate: no findings")

        # The session starts what its autostart folder holds.
        # (The started client keeps what it inherits: no pipes to wait on.)
        said = work / "launch.out"
        with open(said, "w") as out:
            started = subprocess.run(["gio", "launch", str(entry)], env=env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                     timeout=30)
        if started.returncode != 0:
            raise TourError("gio launch: " + said.read_text())
        until("the client started by the session", lambda: processes_of(program))
        until("the started client to hold its lock",
              lambda: lock_held(runtime / "loOneCopy.lock"))
        print(f"the session started {program} (pid {processes_of(program)[0]})")
        return 0
    except TourError as error:
        print(f"autostart_session: {error}", file=sys.stderr)
        return 1
    finally:
        if client and client.poll() is None:
            client.kill()
        for pid in processes_of(program):
            os.kill(pid, 9)
        site.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
