#!/usr/bin/env python3
"""The rebate of item pages shown in another program's browser (Firefox or Chromium), on the
Qt desktop under X11 with the desktop's accessibility bus:

    qt_foreign_browser.py DIST_DIR OUT_DIR firefox|chromium

Run inside an X display and a D-Bus session of its own (tests/support/with-xvfb dbus-run-session -- ...).
Switches the accessibility bus on as a screen reader would, logs the client in against the
reference site, opens the browser on the site's affiliate entry page (which leads to an item
page), rests the pointer on the page and waits until the main window shows that item's rebate
and the popup is up; then opens a second item page in the same browser, with the pointer still
resting, and waits for that item. Screenshots go to OUT_DIR. Exits non-zero on a failure; 77
(skipped) only when the browser is not installed.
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
from marvis_browsers import Browser, switch_on_accessibility, window_of  # noqa: E402

SKIP = 77
# The demo data's items: the one the entry page leads to, and a second one.
# (id, title, price)
FIRST = ("36620918427", "无线蓝牙耳机 主动降噪 长续航", "199.00")
SECOND = ("41872045563", "不锈钢保温杯 500ml 大容量", "79.90")

def main():
    dist = pathlib.Path(sys.argv[1]).resolve()
    out = pathlib.Path(sys.argv[2]).resolve()
    kind = sys.argv[3]
    out.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix=f"marvis-{kind}-"))
    os.chmod(work, 0o700)
    env = dict(os.environ, HOME=str(work / "home"), XDG_RUNTIME_DIR=str(work),
               XDG_DATA_HOME=str(work / "data"), XDG_CONFIG_HOME=str(work / "config"),
               XDG_CACHE_HOME=str(work / "cache"))
    (work / "home").mkdir()
    browser = Browser(kind, work, env)
    if not browser.program:
        print(f"qt_foreign_browser: SKIPPED, no {kind} installed (scripts/setup-deps installs it)")
        return SKIP
    program = work / "program"
    shutil.copytree(dist, program, symlinks=True)
    site = Site(dist, program / "st.dat")
    client = None
    try:
        switch_on_accessibility()
        sock = work / "marvis.sock"
        client = subprocess.Popen([str(program / "marvis"), "--platform", "qt", "--automation",
                                   str(sock)], env=env)
        a = Automation(sock, wait=60)

        def shot(name, window):
            a.call("screenshot", path=str(out / f"{name}.png"), window=window)
            print(f"{name}.png", flush=True)

        until("the login window", lambda: a.visible("Tfrm_Login"), 60)
        a.log_in(60)
        main_bounds = a.window("Tfrm_Main")["bounds"]

        # The affiliate's entry page leads to the item page with the affiliate's mark.
        started = time.monotonic()
        browser.open(f"{site.home}/s.click.demo-market.test/t?e={FIRST[0]}&pid=mm_47109365_0_0")
        until(f"the {kind} window", lambda: window_of(kind), 90)
        x, y, width, height = window_of(kind)
        # On the page, below the browser's bars, away from the client's own windows.
        point = (x + width // 2, y + height - 120)
        left, top, right, bottom = main_bounds[0], main_bounds[1], main_bounds[2], main_bounds[3]
        if left <= point[0] < right and top <= point[1] < bottom:
            point = (x + width - 60, y + height - 60)
        subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1])], check=True)

        def shows(item):
            rebate = a.state("Tfrm_Main", "L_Fanxian", "caption") or ""
            return (a.state("Tfrm_Main", "ShopLabel", "caption") == item[1] and
                    a.state("Tfrm_Main", "L_JiaGe", "caption") == "价格：￥" + item[2] and
                    rebate.startswith("返现：￥") and rebate != "返现：￥00.00")

        until(f"the first item's rebate from the {kind} page", lambda: shows(FIRST), 90)
        until("the rebate popup", lambda: a.visible("Tfrm_Takeshop"), 30)
        until("the item's picture",
              lambda: f"{FIRST[0]}.jpg" in (a.state("Tfrm_Takeshop", "Img_Shop", "skin_file") or ""),
              60)
        print(f"(the first item showed {time.monotonic() - started:.1f} s after the browser started)")
        shot(f"{kind}-Tfrm_Main", "Tfrm_Main")
        shot(f"{kind}-Tfrm_Takeshop", "Tfrm_Takeshop")

        # Another item page in the same browser: the pointer stays where it is.
        browser.open(f"{site.home}/item.demo-market.test/item.htm?id={SECOND[0]}")
        until(f"the second item's rebate from the {kind} page", lambda: shows(SECOND), 90)
        until("the second item in the popup",
              lambda: f"{SECOND[0]}.jpg" in (a.state("Tfrm_Takeshop", "Img_Shop", "skin_file") or ""),
              60)
        shot(f"{kind}-Tfrm_Main-second", "Tfrm_Main")
        a.call("quit")
        client.wait(20)
        return 0
    except (TourError, subprocess.SubprocessError) as error:
        print(f"qt_foreign_browser ({kind}): {error}", file=sys.stderr)
        log = work / f"{kind}.log"
        if log.exists():
            print(f"--- {kind}'s output (end) ---\n" + log.read_text(errors="replace")[-3000:],
                  file=sys.stderr)
        return 1
    finally:
        browser.close()
        if client and client.poll() is None:
            client.kill()
            client.wait()
        site.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
