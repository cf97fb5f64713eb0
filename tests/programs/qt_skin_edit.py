#!/usr/bin/env python3
"""A picture skin cut on the Qt desktop (run on an X display such as Xvfb), against the reference site:

    qt_skin_edit.py DIST_DIR OUT_DIR

Logs in with the demo account, opens the skin picker, chooses the demo photo as a new picture,
and checks what a user sees: the dimmed screen with the main window hosted in the picture
panel (a new window handle), two moves of the main window with the tool bar following it and
the picture under the window as its background, the acceptance (the window back where it was,
the picture saved and offered in the picker's first slot). Writes a screenshot of each step
to OUT_DIR; exits non-zero when a step does not come out as it should.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from marvis_automation import Automation, Site, TourError, until  # noqa: E402

TOOLS_WIDTH = 145


def main():
    dist = pathlib.Path(sys.argv[1]).resolve()
    out = pathlib.Path(sys.argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="marvis-qt-skin-"))
    os.chmod(work, 0o700)
    program = work / "program"
    shutil.copytree(dist, program, symlinks=True)
    site = Site(dist, program / "st.dat")
    env = dict(os.environ, XDG_RUNTIME_DIR=str(work), XDG_DATA_HOME=str(work / "data"),
               XDG_CONFIG_HOME=str(work / "config"), XDG_CACHE_HOME=str(work / "cache"))
    sock = work / "marvis.sock"
    client = subprocess.Popen([str(program / "marvis"), "--platform", "qt", "--automation",
                               str(sock)], env=env)
    try:
        a = Automation(sock, wait=60)

        def shot(name, window=None):
            a.screenshot(out / f"{name}.png", window)
            print(f"{name}.png", flush=True)

        def bounds(name):
            return a.window(name)["bounds"]

        until("the login window", lambda: a.visible("Tfrm_Login"), 60)
        a.log_in(60)
        before = bounds("Tfrm_Main")
        old_handle = a.window("Tfrm_Main")["handle"]

        a.call("click_control", window="Tfrm_Main", name="B_ChangeSkin")
        until("the skin picker", lambda: a.visible("Tfrm_Selskin"))
        shot("Tfrm_Selskin", "Tfrm_Selskin")
        photo = dist / "site" / "demo-photo.jpg"
        a.call("answer_dialog", result="ok", text=str(photo))
        a.call("click_control", window="Tfrm_Selskin", name="bImg_8")
        until("the skin picture window", lambda: a.visible("Tfrm_Changeskin"), 30)
        until("the main window hosted in the picture panel",
              lambda: a.window("Tfrm_Main")["parent"] == a.window("Img_Pic")["handle"], 30)
        if a.window("Tfrm_Main")["handle"] == old_handle:
            raise TourError("the hosted main window kept its handle")
        shot("Tfrm_Changeskin-start")

        pic = bounds("Img_Pic")
        for dx, dy in ((260, 120), (-90, 70)):
            left, top = bounds("Tfrm_Main")[:2]
            x, y = left + 100, top + 10
            a.call("press", x=x, y=y)
            a.call("move", x=x + dx, y=y + dy)
            a.call("release", x=x + dx, y=y + dy)
            until("the main window to move",
                  lambda: bounds("Tfrm_Main")[:2] == [left + dx, top + dy], 30)
            main_left = left + dx - pic[0]
            tools_left = (main_left - TOOLS_WIDTH - 3 if TOOLS_WIDTH + 10 < main_left
                          else main_left + before[2] + 3)
            until("the tool bar beside the main window",
                  lambda: bounds("Pnl_Tools")[:2] == [pic[0] + tools_left, top + dy + 10], 30)
        shot("Tfrm_Changeskin-moved")

        a.call("click_control", window="Pnl_Tools", name="B_ok")
        until("the main window back in its place",
              lambda: not a.visible("Tfrm_Changeskin")
              and a.window("Tfrm_Main")["parent"] == 0
              and bounds("Tfrm_Main") == before, 30)
        shot("Tfrm_Main-cut", "Tfrm_Main")
        a.call("click_control", window="Tfrm_Main", name="B_ChangeSkin")
        until("the skin picker", lambda: a.visible("Tfrm_Selskin"))
        slot = a.state("Tfrm_Selskin", "bImg_1", "skin_file") or ""
        if "/PicSkin/{" not in slot or not pathlib.Path(slot).is_file():
            raise TourError("the picker's first slot shows " + slot)
        if pathlib.Path(slot).read_bytes()[:2] != b"BM":
            raise TourError("the saved picture is not a bitmap")
        shot("Tfrm_Selskin-slot1", "Tfrm_Selskin")
        a.call("quit")
        client.wait(20)
        return 0
    except TourError as error:
        print(f"qt_skin_edit: {error}", file=sys.stderr)
        return 1
    finally:
        if client.poll() is None:
            client.kill()
        site.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
