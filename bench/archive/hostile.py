#!/usr/bin/env python3
"""Builds hostile archives and measures the archive reader on them.

    bench/archive/hostile.py MARVIS_DEPLOY WORK_DIR [CASE ...]

Each case writes a small archive into WORK_DIR, then runs "MARVIS_DEPLOY archive extract" on
it under /usr/bin/time -v (with a time limit) and prints the archive's size, the exit code,
the elapsed time, the peak memory and what was written. Cases (all by default):

  deep-8000       one entry named "a/" * 8000 + "f"
  deep-30000      one entry named "a/" * 30000 + "f" (a 120 KB archive)
  deep-backslash  one entry named "a\\\\" * 32000 + "f"
  overlap         one deflated 10 MiB stream listed 200 times (2 GB from 100 KB)
  huge            three entries declaring 2**50 bytes each
"""
import os
import re
import struct
import subprocess
import sys
import zlib

LIMIT_SECONDS = 300


def archive(locals_, records):
    """locals_: [(name, stored bytes, method, crc, size)]; records: [(name, local index, size)]."""
    body = b""
    offsets = []
    for name, data, method, crc, size in locals_:
        offsets.append(len(body))
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, crc, len(data),
                            size, len(name), 0) + name + data
    directory = b""
    for name, index, size in records:
        _, data, method, crc, _ = locals_[index]
        extra = b""
        if size >= 0xFFFFFFFF:
            extra = struct.pack("<HHQQ", 1, 16, size, len(data))
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 45, 0, method, 0, 0x21,
                                 crc, 0xFFFFFFFF if extra else len(data),
                                 0xFFFFFFFF if extra else size, len(name), len(extra), 0, 0, 0,
                                 0x20, offsets[index]) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records), len(directory),
                      len(body), 0)
    return body + directory + end


def stored(name, data):
    return (name, data, 0, zlib.crc32(data), len(data))


def deflated(name, data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    return (name, packed, 8, zlib.crc32(data), len(data))


def cases():
    deep = b"a/" * 30000 + b"f"
    yield "deep-8000", archive([stored(b"a/" * 8000 + b"f", b"x")], [(b"a/" * 8000 + b"f", 0, 1)])
    yield "deep-30000", archive([stored(deep, b"x")], [(deep, 0, 1)])
    slashes = b"a\\" * 32000 + b"f"
    yield "deep-backslash", archive([stored(slashes, b"x")], [(slashes, 0, 1)])
    bomb = deflated(b"bomb.bin", bytes(10 << 20))
    yield "overlap", archive([bomb], [(b"bomb%03d.bin" % i, 0, 10 << 20) for i in range(200)])
    huge = [stored(b"%c.bin" % c, b"tiny") for c in b"abc"]
    yield "huge", archive(huge, [(h[0], i, 1 << 50) for i, h in enumerate(huge)])


def written(path):
    """Bytes of the files and number of folders below `path` (nesting may be very deep)."""
    if not os.path.isdir(path):
        return 0, 0
    files = subprocess.run(["find", path, "-type", "f", "-printf", "%s\\n"], capture_output=True,
                           text=True).stdout.split()
    folders = subprocess.run(["find", path, "-mindepth", "1", "-type", "d", "-printf", "."],
                             capture_output=True, text=True).stdout
    return sum(int(size) for size in files), len(folders)


def remove(path):
    subprocess.run(["rm", "-rf", path], check=False)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tool, work = sys.argv[1], sys.argv[2]
    wanted = set(sys.argv[3:])
    os.makedirs(work, exist_ok=True)
    print("%-15s %9s %5s %9s %11s %12s %8s" % ("case", "archive", "exit", "seconds", "max RSS KB",
                                                "bytes out", "folders"))
    for name, data in cases():
        if wanted and name not in wanted:
            continue
        path = os.path.join(work, name + ".zip")
        out = os.path.join(work, name + ".out")
        with open(path, "wb") as f:
            f.write(data)
        remove(out)
        run = subprocess.run(["/usr/bin/time", "-v", "timeout", str(LIMIT_SECONDS), tool,
                              "archive", "extract", "--no-flush", path, out],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                             errors="replace")
        rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
        wall = re.search(r"Elapsed \(wall clock\) time .*: ([\d:.]+)", run.stderr)
        seconds = 0.0
        for part in (wall.group(1) if wall else "0").split(":"):
            seconds = seconds * 60 + float(part)
        size, folders = written(out)
        print("%-15s %9d %5d %9.2f %11s %12d %8d" % (name, len(data), run.returncode, seconds,
                                                     rss.group(1) if rss else "?", size, folders))
        remove(out)


if __name__ == "__main__":
    main()
