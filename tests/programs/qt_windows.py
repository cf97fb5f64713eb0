#!/usr/bin/env python3
"""The client's windows on the Qt desktop (run on an X display such as Xvfb), against the reference site:

    qt_windows.py DIST_DIR OUT_DIR

Logs in with the demo account, opens every window a user sees (the tray menu, the settings,
an item page in the main window's own browser under the pointer with its rebate popup, the
announcement after its delay) and writes a screenshot of each to OUT_DIR. Exits non-zero when a
window does not come up as it should.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from marvis_automation import Automation, Site, TourError, until  # noqa: E402


def main():
    dist = pathlib.Path(sys.argv[1]).resolve()
    out = pathlib.Path(sys.argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="marvis-qt-"))
    program = work / "program"
    shutil.copytree(dist, program, symlinks=True)
    site = Site(dist, program / "st.dat")
    env = dict(os.environ, XDG_RUNTIME_DIR=str(work), XDG_DATA_HOME=str(work / "data"),
               XDG_CONFIG_HOME=str(work / "config"), XDG_CACHE_HOME=str(work / "cache"))
    os.chmod(work, 0o700)
    sock = work / "marvis.sock"
    client = subprocess.Popen([str(program / "marvis"), "--platform", "qt", "--automation",
                               str(sock)], env=env)
    try:
        a = Automation(sock, wait=60)

        def shot(name, window=None):
            a.screenshot(out / f"{name}.png", window)
            print(f"{name}.png", flush=True)

        until("the login window", lambda: a.visible("Tfrm_Login"), 60)
        a.type_login()
        shot("Tfrm_Login", "Tfrm_Login")
        a.call("click_control", window="Tfrm_Login", name="B_Login")
        until("the user's data",
              lambda: a.state("Tfrm_Main", "L_UserName", "caption") == "用户名：张三", 60)
        until("the announcement window", lambda: a.window("Tfrm_Msg") is not None)
        announced = time.monotonic()
        shot("Tfrm_Main", "Tfrm_Main")

        a.call("tray_menu")
        until("the tray menu", lambda: a.visible("Pop_Tray"))
        shot("Pop_Tray", "Pop_Tray")
        a.call("key", key=27)
        until("the menu to close", lambda: not a.visible("Pop_Tray"))

        a.call("click_control", window="Tfrm_Main", name="B_SysMsg")
        until("the settings window", lambda: a.visible("Tfrm_Setting"))
        shot("Tfrm_Setting", "Tfrm_Setting")
        a.call("click_control", window="Tfrm_Setting", name="B_Cancel")

        # An item page in the main window's own browser, under the pointer.
        main = a.window("Tfrm_Main")
        entry = f"{site.home}/s.click.demo-market.test/t?e=36620918427&pid=mm_47109365_0_0"
        a.call("navigate", browser="web_hotshang", address=entry)
        left, top = main["bounds"][0], main["bounds"][1]
        a.call("move", x=left + 150, y=top + 400)
        until("the item page the entry leads to", lambda: a.visible("Tfrm_Takeshop"), 60)
        until("the item's picture",
              lambda: "36620918427.jpg" in (a.state("Tfrm_Takeshop", "Img_Shop", "skin_file") or ""),
              60)
        shot("Tfrm_Takeshop", "Tfrm_Takeshop")
        shot("Tfrm_Main-item", "Tfrm_Main")

        # The announcement: ten seconds after the feed answered, then two to fade in.
        until("the announcement", lambda: a.visible("Tfrm_Msg"), 30)
        until("the fade-in", lambda: a.window("Tfrm_Msg")["opacity"] == 255, 30)
        print(f"(the announcement showed {time.monotonic() - announced:.1f} s after the login)")
        shot("Tfrm_Msg", "Tfrm_Msg")
        shot("screen")
        a.call("quit")
        client.wait(20)
        return 0
    except TourError as error:
        print(f"qt_windows: {error}", file=sys.stderr)
        return 1
    finally:
        if client.poll() is None:
            client.kill()
        site.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
