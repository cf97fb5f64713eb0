"""Driving the programs through their automation interface, and the reference site, from
Python: shared by the demo's tour and the tests that run the programs on a desktop."""
import json
import socket
import subprocess
import time
import urllib.parse
import urllib.request


# The reference site's demo account.
DEMO_USER = "张三"
DEMO_PASSWORD = "密码123"


class TourError(Exception):
    """A step that did not come out as it should."""


class Automation:
    """Line-delimited JSON over the client's automation socket."""

    def __init__(self, path, wait=20.0, poll=0.05):
        deadline = time.monotonic() + wait
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(str(path))
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise TourError(f"the client's automation socket {path} did not come up")
                time.sleep(poll)
        self.sock.settimeout(30)
        self.buffer = b""

    def call(self, op, **arguments):
        request = dict(op=op, **arguments)
        self.sock.sendall(json.dumps(request, ensure_ascii=False).encode() + b"\n")
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise TourError(f"the client closed the connection during {op}")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        answer = json.loads(line)
        if not answer.get("ok"):
            raise TourError(f"{op} failed: {answer.get('error')}")
        return answer

    def screenshot(self, path, window=None):
        """A PNG of `window` (a window's name), or of the whole screen, at `path`."""
        arguments = {"path": str(path)}
        if window:
            arguments["window"] = window
        self.call("screenshot", **arguments)
        return path

    def type_login(self, user=DEMO_USER, password=DEMO_PASSWORD):
        """Types an account into the login window's boxes."""
        self.call("click_control", window="Tfrm_Login", name="E_UserID")
        self.call("type", text=user)
        self.call("click_control", window="Tfrm_Login", name="E_UserPass")
        self.call("type", text=password)

    def log_in(self, seconds=60):
        """Logs in with the demo account and waits for the user's data in the main window."""
        self.type_login()
        self.call("click_control", window="Tfrm_Login", name="B_Login")
        until("the user's data", lambda: self.state("Tfrm_Main", "L_UserName", "caption") ==
              "用户名：" + DEMO_USER, seconds)

    def window(self, name):
        for w in self.call("windows")["windows"]:
            if w["name"] == name:
                return w
        return None

    def visible(self, name):
        w = self.window(name)
        return bool(w and w["visible"])

    def state(self, window, control, key):
        for c in self.call("controls", window=window)["controls"]:
            if c["name"] == control and key in c["state"]:
                return c["state"][key]
        return None


def until(what, check, seconds=20.0, poll=0.02):
    deadline = time.monotonic() + seconds
    while not check():
        if time.monotonic() > deadline:
            raise TourError(f"waited {seconds:.0f} s for {what}")
        time.sleep(poll)


class Site:
    def __init__(self, dist, stdat, extra=()):
        self.process = subprocess.Popen(
            [str(dist / "marvis-site"), "--port", "0", "--stdat", str(stdat), *extra],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "listening on" not in line:
            raise TourError("marvis-site did not start: " + line.strip())
        self.home = line.split("listening on", 1)[1].strip()

    def post(self, control, fields=None):
        """POSTs form `fields` to the site's control address `control` ("/_site/...")."""
        data = urllib.parse.urlencode(fields or {}).encode()
        with urllib.request.urlopen(self.home + control, data=data, timeout=10) as answer:
            return answer.read()

    def publish_version(self, version, date):
        """Makes the site's Beta.txt name another version."""
        self.post("/_site/version", {"text": version, "date": date})

    def set_fault(self, path, kind, value=""):
        self.post("/_site/fault", {"path": path, "kind": kind, "value": str(value)})

    def clear_faults(self):
        self.post("/_site/clear")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
