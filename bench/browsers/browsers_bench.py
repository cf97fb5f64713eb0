#!/usr/bin/env python3
"""The hover on another program's browser, measured (run by bench/browsers/run.sh inside an X
display and a D-Bus session of its own):

    browsers_bench.py BUILD_DIR [SECONDS]

Shows an item page of the reference site in Firefox, rests the pointer on it and runs
foreign_browser_bench (one look-up kept and cold, medians). Then starts the client on the Qt
desktop, logs it in, waits until it shows that item's rebate, and measures the client's CPU
time over SECONDS (20) with the pointer resting on the page, and over as long with the pointer
resting on the client's own main window (the baseline), from /proc/PID/stat.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
from marvis_automation import Automation, Site, until  # noqa: E402
from marvis_browsers import Browser, switch_on_accessibility, window_of  # noqa: E402

ITEM = ("36620918427", "无线蓝牙耳机 主动降噪 长续航")


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def share_over(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)  # a measuring interval, not a wait for a condition
    return (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    dist = build / "dist"
    work = pathlib.Path(tempfile.mkdtemp(prefix="marvis-browsers-bench-"))
    os.chmod(work, 0o700)
    env = dict(os.environ, HOME=str(work / "home"), XDG_RUNTIME_DIR=str(work),
               XDG_DATA_HOME=str(work / "data"), XDG_CONFIG_HOME=str(work / "config"),
               XDG_CACHE_HOME=str(work / "cache"))
    (work / "home").mkdir()
    program = work / "program"
    shutil.copytree(dist, program, symlinks=True)
    site = Site(dist, program / "st.dat")
    browser = Browser("firefox", work, env)
    client = None
    try:
        switch_on_accessibility()
        browser.open(f"{site.home}/s.click.demo-market.test/t?e={ITEM[0]}&pid=mm_47109365_0_0")
        until("the Firefox window", lambda: window_of("firefox"), 90)
        x, y, width, height = window_of("firefox")
        point = (x + width // 2, y + height - 120)
        subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1])], check=True)
        bench_env = dict(env, MARVIS_BENCH_POINT=f"{point[0]},{point[1]}")

        def page_readable():
            result = subprocess.run([str(program / "marvis"), "--check-browsers"], env=env,
                                    capture_output=True, text=True)
            return f"id={ITEM[0]}" in result.stdout

        until("the page's address on the accessibility bus", page_readable, 60)
        subprocess.run([str(build / "bench" / "foreign_browser_bench"),
                        "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                       env=bench_env, check=True)

        sock = work / "marvis.sock"
        client = subprocess.Popen([str(program / "marvis"), "--platform", "qt", "--automation",
                                   str(sock)], env=env)
        a = Automation(sock, wait=60)
        until("the login window", lambda: a.visible("Tfrm_Login"), 60)
        a.log_in(60)
        subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1])], check=True)
        until("the item's rebate", lambda: a.state("Tfrm_Main", "ShopLabel", "caption") == ITEM[1],
              90)
        until("the popup's picture",
              lambda: f"{ITEM[0]}.jpg" in (a.state("Tfrm_Takeshop", "Img_Shop", "skin_file") or ""),
              60)
        # The client's own window, the page again (the item is the same, so nothing but the
        # hover runs), the own window again as the baseline: the first interval still has the
        # popup's showing and painting in it, and is not reported.
        main = a.window("Tfrm_Main")["bounds"]
        subprocess.run(["xdotool", "mousemove", str(main[0] + 40), str(main[3] - 30)], check=True)
        share_over(client.pid, seconds)
        subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1])], check=True)
        on_page = share_over(client.pid, seconds)
        subprocess.run(["xdotool", "mousemove", str(main[0] + 40), str(main[3] - 30)], check=True)
        on_own = share_over(client.pid, seconds)
        print(f"client CPU, pointer resting on the Firefox page: {100 * on_page:.2f} % of a core "
              f"over {seconds:.0f} s")
        print(f"client CPU, pointer resting on its own main window: {100 * on_own:.2f} % of a "
              f"core over {seconds:.0f} s")
        a.call("quit")
        client.wait(20)
        return 0
    finally:
        browser.close()
        if client and client.poll() is None:
            client.kill()
            client.wait()
        site.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
