#!/usr/bin/env python3
"""renova on the Qt desktop (run on an X display such as Xvfb), updating a program folder from the reference
site:

    qt_renova.py DIST_DIR OUT_DIR

Writes screenshots of renova's window during the download and at the end to OUT_DIR, and
checks that the update completed: the log's last line, the new file, the recorded version and
the client started again (it runs headless here, from the inherited platform options).
"""
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from marvis_automation import TourError, until  # noqa: E402
from update_road import NEW_DATE, NEW_VERSION, PARAMETER_MARK, UpdateRoad, installed_version  # noqa: E402,E501


def main():
    dist = pathlib.Path(sys.argv[1]).resolve()
    out = pathlib.Path(sys.argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    road = UpdateRoad(dist)
    # renova's own command line chooses Qt; the client it starts inherits the headless desktop.
    road.env = dict(os.environ, XDG_RUNTIME_DIR=str(road.work),
                    MARVIS_PLATFORM_OPTIONS=f"--platform virtual --automation {road.road}/")
    try:
        road.site.publish_version(NEW_VERSION, NEW_DATE)
        road.site.set_fault("/SoftConfig/renova/renova.zip", "stall", 4000)
        road.popen([str(road.program / "renova"), f"{PARAMETER_MARK}{road.site.home}|marvis",
                    "--platform", "qt"])
        renova = road.connect("renova")
        until("renova's window", lambda: renova.visible("Tfrm_renova"), 60)
        until("the download under way", lambda: (renova.state("Tfrm_renova", "L_Pos", "caption")
                                                  or "0KB").split("KB")[0] not in ("", "0"), 30)
        renova.call("screenshot", window="Tfrm_renova", path=str(out / "Tfrm_renova-download.png"))
        until("the update's end",
              lambda: renova.state("Tfrm_renova", "B_Exit", "enabled") == "1", 60)
        renova.call("screenshot", window="Tfrm_renova", path=str(out / "Tfrm_renova.png"))
        log = (renova.state("Tfrm_renova", "M_log", "lines") or "").split("\n")
        if log[-1] != "更新软件成功...":
            raise TourError("renova's log ends with " + log[-1])
        if not (road.program / "NEWS.txt").exists():
            raise TourError("the new file is not in the program folder")
        if installed_version(road.program) != NEW_VERSION:
            raise TourError("Beta.ini holds " + installed_version(road.program))
        client = road.connect("marvis")
        until("the client's login window", lambda: client.visible("Tfrm_Login"), 30)
        print("renova on Qt updated the folder and started the client; screenshots in", out)
        client.call("quit")
        renova.call("click_control", window="Tfrm_renova", name="B_Exit")
        until("renova's end", lambda: not (road.program / "renova.bug").exists(), 20)
        return 0
    except TourError as error:
        print(f"qt_renova: {error}", file=sys.stderr)
        return 1
    finally:
        road.close()


if __name__ == "__main__":
    sys.exit(main())
