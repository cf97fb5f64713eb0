#!/usr/bin/env python3
"""scripts/check-layers on small planted trees, and on the project itself."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
CHECK = REPOSITORY / "scripts" / "check-layers"


def run(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


def plant(root, files):
    for name, text in files.items():
        path = root / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class CheckLayers(unittest.TestCase):
    def test_each_rule_names_file_and_line(self):
        cases = [
            ("platform/common/a.cpp", '#include "skin/raster.h"\n'),
            ("platform/virtual/a.cpp", '#include "platform/qt/qt_window.h"\n'),
            ("facilities/a.cpp", '#include "platform/api/desktop.h"\n'),
            ("skin/a.cpp", '#include "app/common.h"\n'),
            ("workers/a.cpp", '#include "skin/form.h"\n'),
            ("workers/b.cpp", '#include "forms/main_window.h"\n'),
            ("forms/a.cpp", '#include "platform/virtual/virtual_desktop.h"\n'),
            ("app/a.cpp", "#include <QWidget>\n"),
            ("forms/b.h", "#include <X11/Xlib.h>\n"),
        ]
        for name, text in cases:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                plant(root, {name: "// a file\n\n" + text})
                result = run(root)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"src/{name}:3:", result.stdout)

    def test_includes_that_point_down_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            plant(root, {
                "platform/qt/a.cpp": "#include <QWidget>\n#include \"platform/api/desktop.h\"\n",
                "forms/a.cpp": '#include "skin/form.h"\n#include "workers/b.h"\n',
                "workers/b.h": '#include "app/common.h"\n#include <vector>\n',
                "facilities/c.cpp": '#include "platform/common/stream.h"\n',
            })
            result = run(root)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_project_keeps_its_layers(self):
        result = run(REPOSITORY)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
