"""Other programs' browsers (Firefox, Chromium) for the tests and benchmarks that show item
pages in them: a fresh profile, a process group of its own, the desktop's accessibility bus
switched on as a screen reader does. Run inside an X display and a D-Bus session."""
import json
import os
import shutil
import signal
import subprocess

FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.aboutwelcome.enabled": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "startup.homepage_welcome_url": "",
    "startup.homepage_override_url": "",
    "browser.startup.firstrunSkipsHomepage": True,
    "trailhead.firstrun.didSeeAboutWelcome": True,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.policy.firstRunURL": "",
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.enabled": False,
    "browser.tabs.warnOnClose": False,
    "browser.sessionstore.resume_from_crash": False,
    "extensions.update.enabled": False,
    "browser.discovery.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    # -1: accessibility follows the desktop (never switched off by the browser).
    "accessibility.force_disabled": -1,
}


def switch_on_accessibility():
    """Asks the session for the accessibility bus and turns it on, as a screen reader does."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                    "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                    "org.a11y.Status", "IsEnabled", "<true>"],
                   check=True, stdout=subprocess.DEVNULL, timeout=30)


class Browser:
    """One browser in a process group of its own, with a fresh profile; `open` shows another
    address in the running browser (a new tab)."""

    def __init__(self, kind, work, env):
        self.kind = kind
        self.env = env
        self.processes = []
        self.profile = work / f"{kind}-profile"
        self.profile.mkdir()
        if kind == "firefox":
            self.program = shutil.which("firefox-esr") or shutil.which("firefox")
            prefs = "".join(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n"
                            for k, v in FIREFOX_PREFS.items())
            (self.profile / "user.js").write_text(prefs)
        else:
            self.program = shutil.which("chromium") or shutil.which("chromium-browser")
        self.log = open(work / f"{kind}.log", "w")

    def arguments(self, address):
        if self.kind == "firefox":
            return [self.program, "--profile", str(self.profile), "--new-tab", address]
        return [self.program, "--force-renderer-accessibility", "--no-sandbox",
                f"--user-data-dir={self.profile}", "--no-first-run", "--no-default-browser-check",
                "--disable-gpu", "--password-store=basic", address]

    def open(self, address):
        self.processes.append(subprocess.Popen(self.arguments(address), env=self.env,
                                               stdout=self.log, stderr=subprocess.STDOUT,
                                               start_new_session=True))

    def close(self):
        for process in self.processes:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        self.log.close()


def window_of(kind):
    """The browser's X window (xdotool), as (x, y, width, height), once it is shown."""
    name = "firefox" if kind == "firefox" else "chromium"
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", name],
                           capture_output=True, text=True).stdout.split()
    best = None
    for window in found:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        box = tuple(int(values.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        if box[2] > 300 and box[3] > 300 and (not best or box[2] * box[3] > best[2] * best[3]):
            best = box
    return best
