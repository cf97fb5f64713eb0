#!/usr/bin/env python3
"""Times the client's archive reader against unzip and 7z on the same package, alternating the
sides round by round so that machine noise hits all of them alike, and prints medians and ratios.

  (a) decrypt + inflate + CRC of every entry, output thrown away:
      marvis-deploy archive test   vs  unzip -p -P ... > /dev/null   vs  7z x -so -p... > /dev/null
  (b) full extraction into a folder:
      marvis-deploy archive extract (with and without the per-file flush)
      vs  unzip -o -P ... -d DIR  vs  7z x -p... -oDIR -y
"""
import shutil
import statistics
import subprocess
import sys
import time


def timed(command, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    subprocess.run(command, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: compare.py MARVIS_DEPLOY PACKAGE PASSWORD WORKDIR ROUNDS")
    deploy, package, password, work, rounds = sys.argv[1:6]
    rounds = int(rounds)
    out = work + "/out"

    def fresh():
        shutil.rmtree(out, ignore_errors=True)

    sides_a = {
        "marvis": lambda: timed([deploy, "archive", "test", "--password", password, package]),
        "unzip": lambda: timed(["unzip", "-p", "-P", password, package]),
        "7z": lambda: timed(["7z", "x", "-so", "-p" + password, package]),
    }
    sides_b = {
        "marvis (flush)": lambda: timed([deploy, "archive", "extract", "--password", password,
                                         package, out]),
        "marvis (no flush)": lambda: timed([deploy, "archive", "extract", "--no-flush",
                                            "--password", password, package, out]),
        "unzip": lambda: timed(["unzip", "-q", "-o", "-P", password, package, "-d", out]),
        "7z": lambda: timed(["7z", "x", "-p" + password, "-o" + out, "-y", package]),
    }
    results = {}
    for label, sides, before in (("a", sides_a, None), ("b", sides_b, fresh)):
        times = {name: [] for name in sides}
        for r in range(rounds + 1):  # round 0 warms the page cache and is dropped
            order = list(sides) if r % 2 == 0 else list(reversed(sides))
            for name in order:
                if before:
                    before()
                t = sides[name]()
                if r > 0:
                    times[name].append(t)
        results[label] = {name: statistics.median(ts) for name, ts in times.items()}
    fresh()

    print("(a) decrypt + inflate every entry to nowhere, median of %d rounds" % rounds)
    a = results["a"]
    for name, t in a.items():
        print("    %-18s %8.1f ms" % (name, t * 1000))
    print("    ratio marvis/unzip %.2f, marvis/7z %.2f" % (a["marvis"] / a["unzip"], a["marvis"] / a["7z"]))
    print("(b) full extraction into a folder, median of %d rounds" % rounds)
    b = results["b"]
    for name, t in b.items():
        print("    %-18s %8.1f ms" % (name, t * 1000))
    for ours in ("marvis (flush)", "marvis (no flush)"):
        print("    ratio %s/unzip %.2f, %s/7z %.2f" % (ours, b[ours] / b["unzip"], ours, b[ours] / b["7z"]))


if __name__ == "__main__":
    main()
