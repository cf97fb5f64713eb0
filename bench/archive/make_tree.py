#!/usr/bin/env python3
"""Writes a folder of mixed files, like a program folder with its data, for the archive bench.

Deterministic: the same seed gives the same bytes. Sizes and kinds are mixed on purpose:
compressible text, machine data with some structure, and incompressible binaries (pictures,
executables), from 1 KiB to a few MiB, some in sub-folders.
"""
import os
import random
import sys

WORDS = ("rebate item price commission marvis skin window button label picture shop "
         "order balance account login settings announcement update version package").split()


def text_file(rng, size, words=(4, 14), newline="\n"):
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(*words))) + newline
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()[:size]


def data_file(rng, size):
    out = bytearray()
    while len(out) < size:
        out += b"%08d,%s,%d.%02d\r\n" % (rng.randint(0, 99999999), rng.choice(WORDS).encode(),
                                         rng.randint(0, 999), rng.randint(0, 99))
    return bytes(out[:size])


def binary_file(rng, size):
    return rng.randbytes(size)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_tree.py FOLDER MEGABYTES")
    root, megabytes = sys.argv[1], int(sys.argv[2])
    rng = random.Random(20261212)
    target = megabytes * 1024 * 1024
    written = 0
    n = 0
    kinds = [(text_file, 0.4), (data_file, 0.3), (binary_file, 0.3)]
    while written < target:
        kind = rng.choices([k for k, _ in kinds], [w for _, w in kinds])[0]
        # Mostly small files, a few large ones, as in a program folder.
        kib = rng.choices([1, 4, 16, 64, 256, 1024, 4096], [30, 25, 20, 10, 8, 5, 2])[0]
        size = int(min(target - written, kib * 1024 * rng.uniform(0.5, 1.5))) or 1
        folder = os.path.join(root, "dir%02d" % (n % 17), "sub%d" % (n % 3)) if n % 4 else root
        os.makedirs(folder, exist_ok=True)
        name = "%s_%04d.%s" % (kind.__name__.split("_")[0], n,
                               {"text": "txt", "data": "csv", "binary": "bin"}[kind.__name__.split("_")[0]])
        with open(os.path.join(folder, name), "wb") as f:
            f.write(kind(rng, size))
        written += size
        n += 1
    print("%d files, %.1f MiB in %s" % (n, written / 1048576, root))


if __name__ == "__main__":
    main()
