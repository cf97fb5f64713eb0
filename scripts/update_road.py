"""The update road's setting, for the scripts and tests that follow it: an installed program
folder (a copy of the build's), a newer version of it served by the reference site as the
update package, and the programs' options that let every program of the road serve automation
at its own socket in one folder."""
import configparser
import os
import pathlib
import shutil
import subprocess
import tempfile

from marvis_automation import Automation, Site, until

NEW_VERSION = "v2.2 Build 400"
NEW_DATE = "2026-12-12"
PARAMETER_MARK = "marvistohub|"


def installed_version(program):
    config = configparser.ConfigParser()
    config.read(program / "Beta.ini", encoding="gbk")
    return config.get("Edition", "v", fallback="")


class UpdateRoad:
    """`change(newer)` may alter the newer version's folder before the site packs it."""

    def __init__(self, dist, change=None):
        self.dist = dist
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="marvis-update-"))
        os.chmod(self.work, 0o700)
        self.program = self.work / "program"
        ignore = shutil.ignore_patterns("marvis-deploy", "marvis-platform-demo", "site")
        shutil.copytree(dist, self.program, symlinks=True, ignore=ignore)
        # The newer version: the same programs and a note of what is new.
        self.newer = self.work / "newer"
        shutil.copytree(dist, self.newer, symlinks=True, ignore=ignore)
        for name in ("Config.ini", "Beta.ini", "st.dat"):
            (self.newer / name).unlink(missing_ok=True)
        (self.newer / "NEWS.txt").write_text(f"{NEW_VERSION}: what is new\n")
        if change:
            change(self.newer)
        self.site = Site(dist, self.program / "st.dat", ["--package-dir", str(self.newer)])
        self.road = self.work / "road"
        self.road.mkdir()
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(self.work),
                        MARVIS_PLATFORM_OPTIONS=f"--platform virtual --start-programs "
                                                f"--automation {self.road}/ --linger 20000")
        self.env.pop("DISPLAY", None)
        self.processes = []

    def popen(self, command):
        """A program of the road, in the road's environment; closed with the road."""
        process = subprocess.Popen(command, env=self.env)
        self.processes.append(process)
        return process

    def start_client(self, socket_name):
        """The client, serving automation at `socket_name` in the road's folder."""
        process = self.popen(
            [str(self.program / "marvis"), "--automation", str(self.road / socket_name)])
        return process, Automation(self.road / socket_name, wait=30)

    def hand_over(self, socket_name, what="the hand-over"):
        """Starts the client, which finds the version changed and starts renova, and waits for
        the client's end; returns renova's automation."""
        client, auto = self.start_client(socket_name)
        until(what, lambda: any(e["verb"] == "start" for e in auto.call("shell_log")["entries"]),
              30)
        auto.call("let_go")
        client.wait(20)
        return self.connect("renova")

    def connect(self, program):
        """The automation of a program the road started ("renova", "marvis")."""
        return Automation(self.road / f"{program}.sock", wait=30)

    def pids_of(self, name):
        found = []
        for entry in pathlib.Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    # A program the update replaced runs on as "<path> (deleted)".
                    exe = os.readlink(entry / "exe").removesuffix(" (deleted)")
                    if exe == str(self.program / name):
                        found.append(int(entry.name))
                except OSError:
                    continue
        return found

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
        # renova and the restarted client are children of the programs that started them.
        for name in ("renova", "marvis"):
            for pid in self.pids_of(name):
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
        self.site.stop()
        shutil.rmtree(self.work, ignore_errors=True)
