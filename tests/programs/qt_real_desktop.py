#!/usr/bin/env python3
"""The client on a real X desktop (run on an X display such as Xvfb), against the reference site:

    qt_real_desktop.py DIST_DIR OUT_DIR desktop|wm|bare

desktop: a window manager (openbox) and a panel with a tray (trayer) run in the display. The
    tray icon shows the program's picture and its hint, a right click on it opens the menu at
    the pointer and a click on an item works; the notifications keep out of the taskbar, take
    no focus and sit at the bottom right of the work area; the login window keeps its taskbar
    entry and is centred; a drag of the main window's top strip follows the pointer.
wm: a window manager without a tray: the minimise button minimises the main window onto the
    taskbar (off it otherwise), and restored by the window manager it leaves the taskbar again.
bare: no window manager and no tray: the minimise button minimises the main window (a hidden
    one could never come back) and the tray's double click restores it.

Screenshots go to OUT_DIR. Exits non-zero when something does not come out as it should.
"""
import ctypes
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from marvis_automation import Automation, Site, TourError, until  # noqa: E402


def check(condition, what):
    if not condition:
        raise TourError(what)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def xprop_root(name):
    return subprocess.run(["xprop", "-root", name], capture_output=True, text=True).stdout


class Xlib:
    """The few Xlib calls the checks need quicker than a tool's start: where a window is on
    the screen now, and who holds a selection."""

    def __init__(self):
        x11 = self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(None)
        self.root = x11.XDefaultRootWindow(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def selection_owned(self, name):
        atom = self.x11.XInternAtom(self.display, name.encode(), 0)
        return self.x11.XGetSelectionOwner(self.display, atom) != 0

    def position(self, window):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.display, int(window), self.root, 0, 0,
                                       ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value


def tray_owned():
    """Whether a tray host holds the tray selection of screen 0."""
    x = Xlib()
    try:
        return x.selection_owned("_NET_SYSTEM_TRAY_S0")
    finally:
        x.close()


def work_area():
    """The work area of desktop 0; (0, 0, 0, 0) until the window manager has set it."""
    answer = xprop_root("_NET_WORKAREA")
    if "=" not in answer:
        return 0, 0, 0, 0
    left, top, width, height = (int(v) for v in answer.split("=", 1)[1].split(",")[:4])
    return left, top, width, height


def active_window():
    return xprop_root("_NET_ACTIVE_WINDOW").rsplit(" ", 1)[-1].strip()


class Desktop:
    """The window manager and the tray host, started and waited for."""

    def __init__(self, work, tray):
        self.processes = []
        log = work / "openbox.log"
        with open(log, "w") as out:
            self.processes.append(subprocess.Popen(
                ["openbox", "--sm-disable"], stdout=out, stderr=subprocess.STDOUT,
                env=dict(os.environ, XDG_CONFIG_HOME=str(work / "config"))))
        try:
            until("the window manager",
                  lambda: "window id" in xprop_root("_NET_SUPPORTING_WM_CHECK"))
        except TourError as error:
            raise TourError(f"{error} (display {os.environ.get('DISPLAY')}, openbox "
                            f"{self.processes[0].poll()}: {log.read_text().strip()})")
        if not tray:
            return
        # The panel's strut: the window manager takes it off the work area. Now and then
        # trayer takes the tray but never maps its panel: then it is started again.
        panel_height = 32
        for attempt in range(3):
            trayer = subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                 "--width", "120", "--height", str(panel_height), "--SetDockType", "true",
                 "--SetPartialStrut", "true", "--tint", "0x30343c", "--transparent", "true",
                 "--alpha", "0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                until("the panel in the work area",
                      lambda: work_area()[3] == screen_size()[1] - panel_height and tray_owned(),
                      10)
                self.processes.append(trayer)
                break
            except TourError:
                trayer.terminate()
                trayer.wait(10)
                until("the tray free", lambda: not tray_owned())
        else:
            raise TourError("trayer never showed its panel")

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait(10)


def screen_size():
    width, height = run("xdpyinfo").split("dimensions:", 1)[1].split()[0].split("x")
    return int(width), int(height)


class Client:
    def __init__(self, dist, work):
        program = work / "program"
        shutil.copytree(dist, program, symlinks=True)
        self.site = Site(dist, program / "st.dat")
        env = dict(os.environ, XDG_RUNTIME_DIR=str(work), XDG_DATA_HOME=str(work / "data"),
                   XDG_CONFIG_HOME=str(work / "config"), XDG_CACHE_HOME=str(work / "cache"))
        sock = work / "marvis.sock"
        self.process = subprocess.Popen([str(program / "marvis"), "--platform", "qt",
                                         "--automation", str(sock)], env=env)
        self.a = Automation(sock, wait=60)

    def login(self):
        a = self.a
        until("the login window", lambda: a.visible("Tfrm_Login"), 60)
        if "window id" in xprop_root("_NET_SUPPORTING_WM_CHECK"):
            # The keys go to the active window, which the window manager picks: the user's
            # click into the window, here asked of the window manager.
            login = self.x_window("Tfrm_Login")
            run("xdotool", "windowactivate", "--sync", login)
            until("the login window active", lambda: active_window() == hex(int(login)))
        a.type_login()
        check(a.state("Tfrm_Login", "E_UserID", "text") == "张三", "the name was not typed")
        a.call("click_control", window="Tfrm_Login", name="B_Login")
        until("the user's data",
              lambda: a.state("Tfrm_Main", "L_UserName", "caption") == "用户名：张三", 60)

    def x_window(self, name):
        """The X window of one of the client's top-level windows: the one of its process at
        the window's place and size. A window the program shows is mapped by the X server a
        moment later (under a window manager, once it has framed it): it is waited for."""
        bounds = self.a.window(name)["bounds"]

        def find():
            # xdotool ends with 1 when it finds no window.
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                    str(self.process.pid), "--name", ""],
                                   capture_output=True, text=True).stdout
            for wid in found.split():
                shape = subprocess.run(["xwininfo", "-id", wid], capture_output=True,
                                       text=True).stdout
                field = {line.split(":")[0].strip(): line.split(":", 1)[1].strip()
                         for line in shape.splitlines() if ":" in line}
                if "Width" in field and [
                        int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
                        int(field["Width"]), int(field["Height"])] == bounds:
                    return wid
            return None

        until(f"the X window of {name} at {bounds}", lambda: find() is not None)
        return find()

    def net_state(self, name):
        return run("xprop", "-id", self.x_window(name), "_NET_WM_STATE")

    def stop(self):
        if self.process.poll() is None:
            try:
                self.a.call("quit")
                self.process.wait(20)
            except (TourError, OSError, subprocess.TimeoutExpired):
                self.process.kill()
        self.site.stop()


def expect_near(actual, expected, what, slack=2):
    check(all(abs(a - e) <= slack for a, e in zip(actual, expected)),
          f"{what}: at {actual}, expected {expected}")


def at_bottom_right(bounds, area, what):
    left, top, width, height = bounds
    screen_width = area[0] + area[2]
    expect_near((left, top), (screen_width - width - 1, area[1] + area[3] - height), what, 0)


def real_desktop(client, out):
    a = client.a

    def shot(name, window=None):
        a.screenshot(out / f"{name}.png", window)
        print(f"{name}.png", flush=True)

    area = work_area()
    until("the login window", lambda: a.visible("Tfrm_Login"), 60)
    login = a.window("Tfrm_Login")["bounds"]
    check("SKIP_TASKBAR" not in client.net_state("Tfrm_Login"),
          "the login window is off the taskbar")
    icon_size = run("xprop", "-id", client.x_window("Tfrm_Login"), "-notype", "-len", "8",
                    "_NET_WM_ICON")
    check("Icon (128 x 128)" in icon_size, f"the login window has not the program's icon: {icon_size}")
    width, height = screen_size()
    expect_near(login[:2], ((width - login[2]) // 2, (height - login[3]) // 2),
                "the login window is not centred on the screen", 1)
    shot("desktop-login")
    client.login()
    check("SKIP_TASKBAR" in client.net_state("Tfrm_Main"), "the main window is on the taskbar")

    # The icon in the tray, with the program's picture and the user's hint.
    until("the icon in the tray", lambda: a.call("tray")["shown"])
    tray = a.call("tray")
    check(tray["available"], "the desktop's tray is not seen")
    check(tray["picture"] == [128, 128], f"the icon shows no program picture: {tray['picture']}")
    left, top, width, height = tray["rect"]
    check(width > 0 and top >= area[1] + area[3], f"the icon is not in the panel: {tray['rect']}")
    icon = (left + width // 2, top + height // 2)
    run("xdotool", "mousemove", str(icon[0]), str(icon[1]))
    until("the hint at the icon", lambda: a.call("tray")["tooltip"] == tray["hint"], 20)
    check(tray["hint"].startswith("用户:张三"), f"the hint is {tray['hint']!r}")
    shot("desktop-tray-hint")
    run("xdotool", "mousemove", "10", "10")

    # The notifications: off the taskbar, over everything, at the bottom right of the work area,
    # and the window the user works in stays active.
    main = a.window("Tfrm_Main")
    main_x = client.x_window("Tfrm_Main")
    run("xdotool", "windowactivate", "--sync", main_x)
    until("the main window active", lambda: active_window() == hex(int(main_x)))
    working = active_window()
    entry = f"{client.site.home}/s.click.demo-market.test/t?e=36620918427&pid=mm_47109365_0_0"
    a.call("navigate", browser="web_hotshang", address=entry)
    a.call("move", x=main["bounds"][0] + 150, y=main["bounds"][1] + 400)
    until("the rebate popup", lambda: a.visible("Tfrm_Takeshop"), 60)
    state = client.net_state("Tfrm_Takeshop")
    check("SKIP_TASKBAR" in state and "ABOVE" in state, f"the popup's state: {state.strip()}")
    at_bottom_right(a.window("Tfrm_Takeshop")["bounds"], area, "the popup")
    check(active_window() == working, "the popup took the focus")
    until("the announcement", lambda: a.visible("Tfrm_Msg"), 40)
    # A compositing desktop fades it in by the window's opacity hint.
    fading = []

    def opacity_hint():
        opacity = a.window("Tfrm_Msg")["opacity"]
        hint = run("xprop", "-id", client.x_window("Tfrm_Msg"), "_NET_WM_WINDOW_OPACITY")
        if opacity < 200 and "=" in hint:
            fading.append((opacity, int(hint.split("=")[1]) * 255 // 0xFFFFFFFF))
        return fading or opacity == 255
    until("the announcement fading in", opacity_hint, 30)
    check(fading and abs(fading[0][0] - fading[0][1]) <= 30,
          f"no opacity hint while the announcement fades in: {fading}")
    check("SKIP_TASKBAR" in client.net_state("Tfrm_Msg"), "the announcement is on the taskbar")
    until("the fade-in", lambda: a.window("Tfrm_Msg")["opacity"] == 255, 30)
    at_bottom_right(a.window("Tfrm_Msg")["bounds"], area, "the announcement")
    check(active_window() == working, "the announcement took the focus")
    shot("desktop-notifications")
    a.call("click_control", window="Tfrm_Msg", name="BClose")

    # A drag of the top strip, left and down in steps as a hand would: the window follows the
    # pointer, never back, and ends where the pointer leaves it.
    start = a.window("Tfrm_Main")["bounds"]
    grip = (start[0] + 60, start[1] + 12)
    run("xdotool", "mousemove", str(grip[0]), str(grip[1]), "mousedown", "1")
    hand = ["xdotool"]
    for step in range(1, 41):
        hand += ["mousemove", str(grip[0] - 5 * step), str(grip[1] + 3 * step), "sleep", "0.01"]
    # Where the X server has the window, sampled as fast as it answers while the hand moves.
    x11, main_x = Xlib(), client.x_window("Tfrm_Main")
    moving = subprocess.Popen(hand + ["mouseup", "1"])
    seen = []
    while moving.poll() is None:
        seen.append(x11.position(main_x))
    end = (start[0] - 200, start[1] + 120)
    until("the window at the end of the drag",
          lambda: tuple(a.window("Tfrm_Main")["bounds"][:2]) == end, 10)
    until("the X window at the end of the drag", lambda: x11.position(main_x) == end, 10)
    x11.close()
    seen.append(end)
    xs, ys = [p[0] for p in seen], [p[1] for p in seen]
    check(len(set(seen)) > 5, f"the window did not follow the pointer: {seen}")
    check(xs == sorted(xs, reverse=True) and ys == sorted(ys), f"the window jittered: {seen}")

    # Minimised to the tray; a right click on the icon opens the menu at the pointer, and its
    # first item brings the window back.
    a.call("click_control", window="Tfrm_Main", name="BMin")
    until("the main window hidden", lambda: not a.visible("Tfrm_Main"))
    run("xdotool", "mousemove", str(icon[0]), str(icon[1]), "click", "3")
    until("the tray menu", lambda: a.visible("Pop_Tray"))
    menu = a.window("Pop_Tray")["bounds"]
    check(icon[0] in (menu[0], menu[0] + menu[2]) and icon[1] in (menu[1], menu[1] + menu[3]),
          f"the menu at {menu} does not open at the pointer {icon}")
    shot("desktop-tray-menu")
    item = next(c for c in a.call("controls", window="Pop_Tray")["controls"]
                if c["name"] == "N_OpenMain")
    x = menu[0] + (item["rect"][0] + item["rect"][2] // 2)
    y = menu[1] + (item["rect"][1] + item["rect"][3] // 2)
    run("xdotool", "mousemove", str(x), str(y), "click", "1")
    until("the main window back", lambda: a.visible("Tfrm_Main"))
    until("the menu closed", lambda: not a.visible("Pop_Tray"))
    shot("desktop-screen")


def wm_desktop(client, out):
    a = client.a
    client.login()
    check(not a.call("tray")["available"], "a tray without a tray host")
    main = client.x_window("Tfrm_Main")
    check("SKIP_TASKBAR" in client.net_state("Tfrm_Main"), "the main window is on the taskbar")
    a.call("click_control", window="Tfrm_Main", name="BMin")
    until("the main window minimised", lambda: a.window("Tfrm_Main")["minimized"])
    state = lambda: run("xprop", "-id", main, "_NET_WM_STATE")  # noqa: E731
    until("the window manager's minimised window on the taskbar",
          lambda: "HIDDEN" in state() and "SKIP_TASKBAR" not in state())
    # What a click on its taskbar entry does.
    run("xdotool", "windowactivate", main)
    until("the main window restored", lambda: not a.window("Tfrm_Main")["minimized"])
    until("the main window off the taskbar again",
          lambda: "SKIP_TASKBAR" in state() and "HIDDEN" not in state())
    a.call("screenshot", path=str(out / "wm-screen.png"))


def bare_desktop(client, out):
    a = client.a
    client.login()
    check(not a.call("tray")["available"], "a tray without a tray host")
    a.call("click_control", window="Tfrm_Main", name="BMin")
    until("the main window minimised", lambda: a.window("Tfrm_Main")["minimized"])
    check(a.visible("Tfrm_Main"), "the main window went out of reach")
    a.call("tray_double_click")
    until("the main window restored", lambda: not a.window("Tfrm_Main")["minimized"])
    a.call("screenshot", path=str(out / "bare-screen.png"))


def main():
    dist = pathlib.Path(sys.argv[1]).resolve()
    out = pathlib.Path(sys.argv[2]).resolve()
    mode = sys.argv[3]
    out.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="marvis-desktop-"))
    os.chmod(work, 0o700)
    desktop = client = None
    try:
        if mode != "bare":
            desktop = Desktop(work, tray=mode == "desktop")
        client = Client(dist, work)
        {"desktop": real_desktop, "wm": wm_desktop, "bare": bare_desktop}[mode](client, out)
        return 0
    except TourError as error:
        print(f"qt_real_desktop: {error}", file=sys.stderr)
        return 1
    finally:
        if client:
            client.stop()
        if desktop:
            desktop.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
