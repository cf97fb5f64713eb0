#!/usr/bin/env python3
"""Times the whole update road against its peer: renova fetching the package from the local
reference site and installing it, against `curl -o` followed by `unzip -o -P` of the same
package. Each round starts from a fresh copy of the same installed folder.

    bench/archive/road.py DIST_DIR WORK_DIR [ROUNDS]

The newer version is the 27 MB program folder of update.py (its stand-in "renova" renamed). renova runs on the virtual desktop
and is timed from its start until it records the new version, which it does once the last file
is in place; the client it then starts is only recorded, not run.
"""
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "scripts"))
sys.path.insert(0, str(HERE))
from marvis_automation import Automation, Site, until  # noqa: E402
from update import make_program  # noqa: E402

PACKAGE_PASSWORD = "pondrevy"


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: road.py DIST_DIR WORK_DIR [ROUNDS]")
    dist, work = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 7
    newer, installed, target = work / "newer", work / "installed", work / "target"
    if not newer.is_dir():
        make_program(str(newer))
        # The generated folder has a stand-in "renova"; the installed one must keep the real one.
        (newer / "renova").rename(newer / "librenova_parts.so")
    shutil.rmtree(installed, ignore_errors=True)
    shutil.copytree(dist, installed, symlinks=True,
                    ignore=shutil.ignore_patterns("marvis-deploy", "marvis-platform-demo", "site"))
    shutil.copytree(newer, installed, dirs_exist_ok=True)
    files = sum(len(f) for _, _, f in os.walk(newer))

    site = Site(dist, installed / "st.dat", ["--package-dir", str(newer)])
    site.publish_version("v9.0 Build 900", "2026-12-13")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    times = {"renova": [], "curl + unzip": []}
    try:
        url = site.home + "/SoftConfig/renova/renova.zip"
        size = len(subprocess.run(["curl", "-sf", url], check=True, capture_output=True).stdout)
        print("package: %.1f MB, %d files" % (size / 1e6, files))

        def renova():
            socket = work / "renova.sock"
            socket.unlink(missing_ok=True)
            process = subprocess.Popen(
                [str(target / "renova"), f"marvistohub|{site.home}|marvis", "--platform",
                 "virtual", "--automation", str(socket)], env=env, stdout=subprocess.DEVNULL)
            try:
                # The version is recorded last; watching the file costs renova nothing, where
                # asking its automation would take its time.
                version = target / "Beta.ini"
                recorded = version.read_bytes()
                until("renova's end", lambda: version.read_bytes() != recorded, 120, poll=0.001)
                end = time.perf_counter()
                automation = Automation(socket, wait=30)
                until("renova's exit button",
                      lambda: automation.state("Tfrm_renova", "B_Exit", "enabled") == "1", 30)
                log = automation.state("Tfrm_renova", "M_log", "lines") or ""
                if "更新软件成功" not in log:
                    sys.exit("renova did not succeed:\n" + log)
                return end
            finally:
                process.send_signal(signal.SIGKILL)
                process.wait()

        def peer():
            package = target / "renova.bug"
            subprocess.run(["curl", "-sf", "-o", str(package), url], check=True)
            subprocess.run(["unzip", "-q", "-o", "-P", PACKAGE_PASSWORD, str(package), "-d",
                            str(target)], check=True)
            return time.perf_counter()

        sides = {"renova": renova, "curl + unzip": peer}
        for r in range(rounds + 1):  # round 0 warms the page cache and is dropped
            for name in (list(sides) if r % 2 == 0 else list(reversed(sides))):
                shutil.rmtree(target, ignore_errors=True)
                shutil.copytree(installed, target, symlinks=True)
                os.sync()
                start = time.perf_counter()
                end = sides[name]()
                if r > 0:
                    times[name].append(end - start)
    finally:
        site.stop()
        shutil.rmtree(target, ignore_errors=True)

    print("update from the local site into a copy of the installed folder, median of %d rounds"
          % rounds)
    medians = {name: statistics.median(ts) for name, ts in times.items()}
    for name, t in medians.items():
        print("    %-14s %8.1f ms  (min %.1f, max %.1f)" % (name, t * 1000, min(times[name]) * 1000,
                                                          max(times[name]) * 1000))
    print("    ratio renova/(curl + unzip) %.2f" % (medians["renova"] / medians["curl + unzip"]))


if __name__ == "__main__":
    main()
