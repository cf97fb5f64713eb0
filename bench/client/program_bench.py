#!/usr/bin/env python3
"""The client program as a user starts it, on the virtual desktop and on the Qt desktop:

    program_bench.py DIST_DIR [--runs N] [virtual|qt ...]

- start to login window: from starting the process to the automation interface reporting the
  login window visible (polled every millisecond), the median of N runs (default 10); the
  whole start is in it: the program's loading, the desktop (on Qt the application and
  QtWebEngine), the data archive, the version check and the main window's making;
- resident memory after login: logs in with the demo account, waits for the user's data and
  the announcement feed, lets the client settle (under 1 MiB of change in half a second) and
  prints VmRSS of the client and, on Qt, of the browser helper processes it started (the
  whole process tree is what a user's machine pays for).

The Qt runs need a display (run under xvfb-run).
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from marvis_automation import Automation, Site, until  # noqa: E402


def pss_kib(pid):
    # Pss shares each page among the processes that map it, so a sum over a tree counts the
    # libraries the browser's processes share once.
    for line in (pathlib.Path("/proc") / str(pid) / "smaps_rollup").read_text().splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return 0


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def descendants(pid):
    children = []
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            children += [int(c) for c in (task / "children").read_text().split()]
        except FileNotFoundError:
            continue
    found = list(children)
    for child in children:
        found += descendants(child)
    return found


class Client:
    """One client from a fresh copy of the program folder, with its own site and folders."""

    def __init__(self, dist, platform):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="marvis-bench-"))
        os.chmod(self.work, 0o700)
        program = self.work / "program"
        shutil.copytree(dist, program, symlinks=True)
        self.site = Site(dist, program / "st.dat")
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.work),
                   XDG_DATA_HOME=str(self.work / "data"),
                   XDG_CONFIG_HOME=str(self.work / "config"),
                   XDG_CACHE_HOME=str(self.work / "cache"))
        sock = self.work / "marvis.sock"
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [str(program / "marvis"), "--platform", platform, "--automation", str(sock)],
            env=env, stderr=subprocess.DEVNULL)
        self.auto = Automation(sock, wait=60, poll=0.001)

    def wait_login_shown(self):
        deadline = time.monotonic() + 60
        while not self.auto.visible("Tfrm_Login"):
            if time.monotonic() > deadline:
                raise RuntimeError("the login window did not show")
            time.sleep(0.001)
        return time.monotonic() - self.started

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.site.stop()
        shutil.rmtree(self.work, ignore_errors=True)


def start_to_login(dist, platform, runs):
    times = []
    for _ in range(runs):
        client = Client(dist, platform)
        try:
            times.append(client.wait_login_shown())
        finally:
            client.close()
    print(f"{platform:8s} start to login window: median {statistics.median(times) * 1000:7.1f} ms"
          f"  (min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f}, {runs} runs)",
          flush=True)


def rss_after_login(dist, platform):
    client = Client(dist, platform)
    try:
        a = client.auto
        client.wait_login_shown()
        a.log_in(60)
        until("the announcement window", lambda: a.window("Tfrm_Msg") is not None, 60)
        pid = client.process.pid

        def tree_kib():
            return rss_kib(pid) + sum(rss_kib(p) for p in descendants(pid))
        previous = tree_kib()
        for _ in range(120):
            time.sleep(0.5)
            a.call("ping")
            now = tree_kib()
            if abs(now - previous) < 1024:
                break
            previous = now
        own = rss_kib(pid)
        helpers = descendants(pid)
        tree = own + sum(rss_kib(p) for p in helpers)
        pss = pss_kib(pid) + sum(pss_kib(p) for p in helpers)
        print(f"{platform:8s} after login: client VmRSS {own / 1024:6.1f} MiB, with its "
              f"{len(helpers)} helper processes {tree / 1024:6.1f} MiB (the tree's Pss, shared "
              f"pages counted once: {pss / 1024:6.1f} MiB)", flush=True)
        for helper in helpers:
            kind = next((a.split("=", 1)[1] for a in (pathlib.Path("/proc") / str(helper) /
                         "cmdline").read_bytes().decode(errors="replace").split("\0")
                         if a.startswith("--type=")), "?")
            print(f"{'':8s}   {kind:10s} {rss_kib(helper) / 1024:6.1f} MiB", flush=True)
    finally:
        client.close()


def main():
    arguments = sys.argv[1:]
    if not arguments:
        sys.exit(__doc__)
    dist = pathlib.Path(arguments.pop(0)).resolve()
    runs = 10
    if arguments[:1] == ["--runs"]:
        runs = int(arguments[1])
        arguments = arguments[2:]
    for platform in arguments or ["virtual"]:
        start_to_login(dist, platform, runs)
        rss_after_login(dist, platform)


if __name__ == "__main__":
    main()
