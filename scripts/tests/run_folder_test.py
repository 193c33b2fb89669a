#!/usr/bin/env python3
"""Cases of scripts/run-folder.sh (the run folder scripts/run prepares) on a
made-up repository and build: the sample data is refreshed, the player's
Local.ini (the profile chosen last, the options) survives the next run, and
the screen device follows the run's window option."""
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "run-folder.sh")

SAMPLE_INI = "[global]\nscreendevice=Null\nscreenwidth=1024\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


class RunFolder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        base = self.tmp.name
        self.root = os.path.join(base, "repo")
        self.build = os.path.join(base, "build")
        self.run_folder = os.path.join(self.build, "run")
        write(os.path.join(self.root, "Data", "Local.ini"), SAMPLE_INI)
        write(os.path.join(self.root, "Data", "scripts", "skirmish.lua"), "-- v1\n")
        for name in ("Src/App/gravetide", "tools/dlltie", "tools/RelayServer/gravetide_relay", "Src/App/Zubr.so",
                     "Src/App/drivers/vxnull.so"):
            write(os.path.join(self.build, name), name)

    def tearDown(self):
        self.tmp.cleanup()

    def prepare(self, device=""):
        subprocess.run(["bash", "-c", 'set -euo pipefail; source "$0"; gravetide_prepare_run_folder "$@"', SCRIPT,
                        self.root, self.build, self.run_folder, device], check=True)

    def local_ini(self):
        return read(os.path.join(self.run_folder, "Local.ini"))

    def test_a_new_run_folder_takes_the_sample_data_and_the_build(self):
        self.prepare()
        self.assertEqual(self.local_ini(), SAMPLE_INI)
        for name in ("gravetide", "dlltie", "gravetide_relay", "Zubr.so", "drivers/vxnull.so",
                     "scripts/skirmish.lua"):
            self.assertTrue(os.path.exists(os.path.join(self.run_folder, name)), name)

    def test_the_players_settings_survive_the_next_run_and_the_data_is_refreshed(self):
        self.prepare()
        # What the game wrote back at its exit: the profile chosen, an option.
        played = "[global]\nscreendevice=Null\nscreenwidth=1024\npersistent_bodies=3\nPlayerProfile=Profile1\n"
        write(os.path.join(self.run_folder, "Local.ini"), played)
        write(os.path.join(self.run_folder, "Profiles", "Profile1", "name.dat"), "n")
        write(os.path.join(self.root, "Data", "scripts", "skirmish.lua"), "-- v2\n")
        self.prepare()
        self.assertEqual(self.local_ini(), played)
        self.assertEqual(read(os.path.join(self.run_folder, "scripts", "skirmish.lua")), "-- v2\n")
        self.assertTrue(os.path.exists(os.path.join(self.run_folder, "Profiles", "Profile1", "name.dat")))

    def test_the_device_is_the_windows_for_a_window_and_the_sample_datas_otherwise(self):
        cases = [("OpenGL", "screendevice=OpenGL"), ("", "screendevice=Null"), ("OpenGL", "screendevice=OpenGL")]
        for device, line in cases:
            with self.subTest(device=device or "(sample data's)"):
                self.prepare(device)
                ini = self.local_ini()
                self.assertIn(line + "\n", ini)
                self.assertEqual(ini.count("screendevice="), 1)


if __name__ == "__main__":
    unittest.main()
