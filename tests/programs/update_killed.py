#!/usr/bin/env python3
"""renova killed in the middle of an extraction, and the road afterwards:

    update_killed.py DIST_DIR

The newer version changes every file of a folder of many; in the installed folder one of them
(near the end of the package's order) is a folder, so renova stops there and asks the user
what to do about it. renova is killed while it asks. Then every file of the folder must be
either the old or the new one, never half written, "Beta.ini" must still name the old
version, and the client must still start: it finds the version changed, hands over again, and
once the obstacle is gone the update completes and the client shows its login window.
"""
import os
import pathlib
import random
import shutil
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from marvis_automation import TourError, until  # noqa: E402
from update_road import NEW_DATE, NEW_VERSION, UpdateRoad, installed_version  # noqa: E402

FILES = 40
BLOCKED = "data/file-35.bin"


def content(version, i):
    generator = random.Random(f"{version}-{i}")
    return generator.randbytes(200_000 + 5_000 * i)


def main():
    dist = pathlib.Path(sys.argv[1]).resolve()

    def newer_data(newer):
        for i in range(FILES):
            (newer / "data").mkdir(exist_ok=True)
            (newer / "data" / f"file-{i:02d}.bin").write_bytes(content("new", i))

    road = UpdateRoad(dist, newer_data)
    try:
        (road.program / "data").mkdir()
        for i in range(FILES):
            path = road.program / "data" / f"file-{i:02d}.bin"
            if f"data/{path.name}" == BLOCKED:
                path.mkdir()  # no file can be written where a folder is
            else:
                path.write_bytes(content("old", i))
        old_version = installed_version(road.program)
        road.site.publish_version(NEW_VERSION, NEW_DATE)

        renova = road.hand_over("first.sock")
        blocked_line = BLOCKED.replace("/", "\\")
        until("renova to reach the blocked file", lambda: blocked_line in (
            renova.state("Tfrm_renova", "M_log", "lines") or "").split("\n"), 60)
        pids = road.pids_of("renova")
        if len(pids) != 1:
            raise TourError(f"renova runs as {pids}")
        os.kill(pids[0], 9)
        until("renova's end", lambda: not road.pids_of("renova"), 20)

        new = old = 0
        for i in range(FILES):
            path = road.program / "data" / f"file-{i:02d}.bin"
            if path.is_dir():
                continue
            data = path.read_bytes()
            if data == content("new", i):
                new += 1
            elif data == content("old", i):
                old += 1
            else:
                raise TourError(f"{path.name} is neither the old nor the new file")
        if new == 0 or old == 0:
            raise TourError(f"the kill came at no middle: {new} new, {old} old files")
        if installed_version(road.program) != old_version:
            raise TourError("Beta.ini changed before every file was in place")
        print(f"killed mid-way: {new} files new, {old} old, none half written, "
              f"Beta.ini still {old_version}")

        # The user removes the obstacle and starts the client: the road is taken again.
        (road.program / BLOCKED).rmdir()
        (road.road / "renova.sock").unlink(missing_ok=True)
        renova = road.hand_over("second.sock", "the second hand-over")
        until("the update's end",
              lambda: renova.state("Tfrm_renova", "B_Exit", "enabled") == "1", 60)
        client = road.connect("marvis")
        until("the login window", lambda: client.visible("Tfrm_Login"), 30)
        for i in range(FILES):
            if (road.program / "data" / f"file-{i:02d}.bin").read_bytes() != content("new", i):
                raise TourError(f"file-{i:02d}.bin is not the new one after the second update")
        if installed_version(road.program) != NEW_VERSION:
            raise TourError("Beta.ini holds " + installed_version(road.program))
        print("the client handed over again; the update completed and the client starts")
        client.call("quit")
        client.call("let_go")
        renova.call("let_go")
        return 0
    except TourError as error:
        print(f"update_killed: {error}", file=sys.stderr)
        return 1
    finally:
        road.close()


if __name__ == "__main__":
    sys.exit(main())
