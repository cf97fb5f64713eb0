#!/usr/bin/env python3
"""Times an update: the package extracted over an installed program folder, by the client's
reader (with and without the per-file flush) and by unzip, each round into a fresh copy of the
same folder, and prints medians and ratios.

    bench/archive/update.py MARVIS_DEPLOY WORK_DIR [ROUNDS]

WORK_DIR/program is written once (deterministic): a few large program binaries, which deflate
only a little, and many small files (skin pictures, settings, texts) in sub-folders, about
27 MB packed. The copy before each run is synced and not timed, so every side starts from the
same clean page cache and replaces the same files.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tree import WORDS, text_file  # noqa: E402

PASSWORD = "bench-pass"


def binary(rng, size):
    # Code and tables: random runs between repeated stretches, as a program deflates.
    out = bytearray()
    while len(out) < size:
        out += rng.randbytes(rng.randint(256, 4096))
        out += bytes([rng.randrange(256)]) * rng.randint(16, 512)
        out += rng.choice(WORDS).encode() * rng.randint(1, 40)
    return bytes(out[:size])


def text(rng, size):
    # Settings files, as the program's are: shorter lines, Windows line ends.
    return text_file(rng, size, words=(3, 12), newline="\r\n")


def make_program(root):
    rng = random.Random(20261212)
    for name, mib in (("marvis", 9), ("renova", 5), ("libmarvis_web.so", 7), ("marvis-site", 3)):
        path = os.path.join(root, name)
        os.makedirs(root, exist_ok=True)
        with open(path, "wb") as f:
            f.write(binary(rng, mib * 1024 * 1024))
        os.chmod(path, 0o755)
    for n in range(900):
        folder = os.path.join(root, ("skin", "data", "help", "sysmsg")[n % 4], "p%02d" % (n % 23))
        os.makedirs(folder, exist_ok=True)
        if n % 3 == 0:
            name, data = "pic%04d.png" % n, rng.randbytes(rng.randint(1024, 24 * 1024))
        else:
            name, data = "text%04d.ini" % n, text(rng, rng.randint(200, 16 * 1024))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: update.py MARVIS_DEPLOY WORK_DIR [ROUNDS]")
    deploy, work = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 11
    program, package, target = (os.path.join(work, n) for n in ("program", "update.zip", "target"))
    if not os.path.isdir(program):
        make_program(program)
    if not os.path.isfile(package):
        subprocess.run([deploy, "package", "--password", PASSWORD, "--out", package, program],
                       check=True, stdout=subprocess.DEVNULL)
    files = sum(len(f) for _, _, f in os.walk(program))
    print("%s: %.1f MB, %d files" % (package, os.path.getsize(package) / 1e6, files))

    sides = {
        "marvis (flush)": [deploy, "archive", "extract", "--password", PASSWORD, package, target],
        "marvis (no flush)": [deploy, "archive", "extract", "--no-flush", "--password", PASSWORD,
                              package, target],
        "unzip": ["unzip", "-q", "-o", "-P", PASSWORD, package, "-d", target],
    }
    times = {name: [] for name in sides}
    for r in range(rounds + 1):  # round 0 warms the page cache and is dropped
        for name in (list(sides) if r % 2 == 0 else list(reversed(sides))):
            shutil.rmtree(target, ignore_errors=True)
            shutil.copytree(program, target)
            os.sync()
            start = time.perf_counter()
            subprocess.run(sides[name], check=True, stdout=subprocess.DEVNULL)
            if r > 0:
                times[name].append(time.perf_counter() - start)
    shutil.rmtree(target, ignore_errors=True)

    print("extraction over a copy of the installed folder, median of %d rounds" % rounds)
    medians = {name: statistics.median(ts) for name, ts in times.items()}
    for name, t in medians.items():
        print("    %-18s %8.1f ms  (min %.1f, max %.1f)" % (name, t * 1000, min(times[name]) * 1000,
                                                          max(times[name]) * 1000))
    for ours in ("marvis (flush)", "marvis (no flush)"):
        print("    ratio %s/unzip %.2f" % (ours, medians[ours] / medians["unzip"]))


if __name__ == "__main__":
    main()
