#!/usr/bin/env python3
"""Cases of scripts/check-layering on a small made-up repository: libraries
low <- mid <- top (public links), mid links `hidden` privately, `api` is a
header-only library over low, and top_tests is top's test program. Then
its link table of ARCHITECTURE.md, written and checked from such a graph."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-layering")


def target(name, type_, sources, links=(), interface=(), folder=None):
    return {"name": name, "type": type_, "folder": folder or os.path.dirname(sources[0]).removesuffix("/tests"),
            "sources": list(sources), "links": list(links), "interface": list(interface)}


BASE_FILES = {
    "low/Low.h": "#pragma once\n#include <vector>\n",
    "low/Low.cpp": '#include "low/Low.h"\n',
    "hidden/Hidden.h": "#pragma once\n",
    "hidden/Hidden.cpp": '#include "hidden/Hidden.h"\n',
    "mid/Mid.h": '#pragma once\n#include "low/Low.h"\n',
    "mid/Mid.cpp": '#include "mid/Mid.h"\n#include "hidden/Hidden.h"\n',
    "api/Api.h": '#pragma once\n#include "low/Low.h"\n',
    "top/Top.h": '#pragma once\n#include "mid/Mid.h"\n',
    "top/Top.cpp": '#include "top/Top.h"\n#include "low/Low.h"\n#include "api/Api.h"\n',
    "top/tests/Helper.h": '#pragma once\n#include "top/Top.h"\n',
    "top/tests/TopTest.cpp": '#include "Helper.h"\n#include <gtest/gtest.h>\n',
    "top/Main.cpp": '#include "top/Top.h"\n',
}

BASE_TARGETS = [
    target("low", "STATIC_LIBRARY", ["low/Low.cpp"]),
    target("hidden", "STATIC_LIBRARY", ["hidden/Hidden.cpp"]),
    target("mid", "STATIC_LIBRARY", ["mid/Mid.cpp"], ["low", "hidden"], ["low", "$<LINK_ONLY:hidden>"]),
    target("api", "INTERFACE_LIBRARY", ["api/Api.h"], [], ["low"]),
    target("top", "STATIC_LIBRARY", ["top/Top.cpp"], ["mid", "api", "Imported::lib"], ["mid", "api", "Imported::lib"]),
    target("top_tests", "EXECUTABLE", ["top/tests/TopTest.cpp"], ["top", "GTest::gtest"]),
    target("topexe", "EXECUTABLE", ["top/Main.cpp"], ["top"]),
]


def write_repository(root, build, files, targets):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(build, "gravetide-targets.json"), "w", encoding="utf-8") as f:
        json.dump({"targets": targets}, f)


def run(files, targets):
    with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as build:
        write_repository(root, build, files, targets)
        done = subprocess.run([sys.executable, SCRIPT, build, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()[:-1]  # the last line is the summary


def changed(files=None, targets=None, drop=()):
    f = dict(BASE_FILES, **(files or {}))
    for path in drop:
        del f[path]
    return f, targets or BASE_TARGETS


class CheckLayeringTest(unittest.TestCase):
    def test_reports_each_violation_and_nothing_else(self):
        reordered = [BASE_TARGETS[2]] + BASE_TARGETS[:2] + BASE_TARGETS[3:]
        cases = [
            ("clean: own, public chain, header-only and test-folder includes", changed(), []),
            ("a private link of a dependency is not handed on",
             changed({"top/Top.cpp": '#include "hidden/Hidden.h"\n'}),
             ['top/Top.cpp:1: "hidden/Hidden.h" belongs to hidden, which top does not depend on']),
            ("a lower library includes a higher one",
             changed({"low/Low.h": '#include "mid/Mid.h"\n'}),
             ['low/Low.h:1: "mid/Mid.h" belongs to mid, which low does not depend on']),
            ("a test program is held to its own links",
             changed({"top/tests/Helper.h": '#include "hidden/Hidden.h"\n'}),
             ['top/tests/Helper.h:1: "hidden/Hidden.h" belongs to hidden, which top_tests does not depend on']),
            ("a relative include is resolved from the including file's folder",
             changed({"top/tests/TopTest.cpp": '#include "../../hidden/Hidden.h"\n'}),
             ['top/tests/TopTest.cpp:1: "../../hidden/Hidden.h" (hidden/Hidden.h) belongs to hidden, which top_tests']),
            ("a program's headers-by-folder go to the library beside it",
             changed({"top/Extra.h": '#include "hidden/Hidden.h"\n'}),
             ['top/Extra.h:1: "hidden/Hidden.h" belongs to hidden, which top does not depend on']),
            ("a quoted include must name a repository file",
             changed({"mid/Mid.cpp": '#include "zlib.h"\n'}),
             ['mid/Mid.cpp:1: "zlib.h" is no file of the repository']),
            ("a folder without a target",
             changed({"orphan/Orphan.h": "#pragma once\n", "top/Top.cpp": '#include "orphan/Orphan.h"\n'}),
             ['top/Top.cpp:1: "orphan/Orphan.h" belongs to no target']),
            ("a header-only library owns only the headers it lists",
             changed({"api/Extra.h": "#pragma once\n", "top/Top.cpp": '#include "api/Extra.h"\n'}),
             ['top/Top.cpp:1: "api/Extra.h" belongs to no target']),
            ("a library links one added after it", changed(targets=reordered),
             ["CMakeLists.txt: library mid links low, whose folder is added after its own",
              "CMakeLists.txt: library mid links hidden, whose folder is added after its own"]),
        ]
        for name, (files, targets), expected in cases:
            with self.subTest(name):
                code, lines = run(files, targets)
                self.assertEqual(code, 1 if expected else 0, lines)
                self.assertEqual(len(lines), len(expected), lines)
                for line, start in zip(lines, expected):
                    self.assertTrue(line.startswith(start), f"{line!r} does not start with {start!r}")


BEGIN = ("<!-- BEGIN link table: scripts/check-layering <build> --write-architecture writes it"
         " from the configure; change the CMakeLists.txt files, not these lines -->")
END = "<!-- END link table -->"
PAGE = f"# Map\n\nBefore.\n\n{BEGIN}\nstale row\n{END}\n\nAfter.\n"
# The game's targets, and beside them what the table leaves out: a test
# program, test support, a header check, a test folder's plug-in, a fuzz
# harness and a test driver built from a tests/ folder by its library's
# CMakeLists.txt.
TABLE_TARGETS = [
    target("engine_low", "STATIC_LIBRARY", ["Engine/Low/Low.cpp"], ["Imported::Lib", "/usr/lib/libx.so"],
           ["Imported::Lib", "$<LINK_ONLY:/usr/lib/libx.so>"]),
    target("engine_low_tests", "EXECUTABLE", ["Engine/Low/tests/LowTest.cpp"], ["engine_low", "GTest::gtest"]),
    target("engine_low_headercheck", "OBJECT_LIBRARY", ["build/Engine/Low/headercheck/Low.h.cpp"], ["engine_low"],
           ["$<LINK_ONLY:engine_low>"], folder="Engine/Low"),
    target("api", "INTERFACE_LIBRARY", ["api/Api.h"], [], ["engine_low"]),
    target("mid", "STATIC_LIBRARY", ["mid/Mid.cpp"], ["api", "engine_low"], ["api", "$<LINK_ONLY:engine_low>"]),
    target("mid_test_support", "INTERFACE_LIBRARY", ["mid/tests/Fixture.h"], [], ["mid"]),
    target("mid_test_driver", "MODULE_LIBRARY", ["mid/tests/drivers/Driver.cpp"], ["api"], folder="mid"),
    target("plugin", "MODULE_LIBRARY", ["plugin/Plugin.cpp"], ["mid", "engine_low"]),
    target("broken_rules", "MODULE_LIBRARY", ["Mods/TestModules/Rules.cpp"], ["api"]),
    target("fuzz_mid", "OBJECT_LIBRARY", ["fuzz/mid.cpp"], ["mid"], ["$<LINK_ONLY:mid>"]),
    target("game", "EXECUTABLE", ["game/Main.cpp"], ["mid", "plugin"]),
]
TABLE = [
    "| folder | target | kind | project libraries it links | Engine/ libraries it links"
    " | outside libraries it links |",
    "|---|---|---|---|---|---|",
    "| `Engine/Low` | `engine_low` | library |  |  | Imported::Lib, libx.so* |",
    "| `api` | `api` | header-only library |  | low |  |",
    "| `mid` | `mid` | library | api | low* |  |",
    "| `plugin` | `plugin` | plug-in | mid | low |  |",
    "| `game` | `game` | program | mid, plugin |  |  |",
]


class ArchitecturePageTest(unittest.TestCase):
    def page(self, text, targets, *modes):
        """Runs the script once per mode; the exit codes, outputs and the page after each."""
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as build:
            write_repository(root, build, {"ARCHITECTURE.md": text}, targets)
            runs = []
            for mode in modes:
                done = subprocess.run([sys.executable, SCRIPT, build, root, mode], capture_output=True, text=True)
                with open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8") as f:
                    runs.append((done.returncode, done.stdout + done.stderr, f.read()))
            return runs

    def test_write_puts_the_games_targets_between_the_markers(self):
        (code, _, page), = self.page(PAGE, TABLE_TARGETS, "--write-architecture")
        self.assertEqual(code, 0)
        self.assertEqual(page, PAGE.replace("stale row", "\n".join(TABLE)))

    def test_check_passes_on_a_written_page_and_fails_on_a_stale_one_without_changing_it(self):
        twice = [dict(t, links=t["links"] + ["mid"]) if t["name"] == "game" else t for t in TABLE_TARGETS]
        runs = self.page(PAGE, TABLE_TARGETS, "--check-architecture", "--write-architecture", "--check-architecture")
        (stale, stale_out, stale_page), (_, _, written), (fresh, _, _) = runs
        self.assertEqual(stale, 1)
        self.assertIn("-stale row", stale_out)
        self.assertIn("--write-architecture", stale_out)
        self.assertEqual(stale_page, PAGE)
        self.assertEqual(fresh, 0)
        (code, out, _), = self.page(written, [t for t in TABLE_TARGETS if t["name"] != "plugin"],
                                    "--check-architecture")
        self.assertEqual(code, 1)
        self.assertIn("-| `plugin` |", out)
        # A link named twice (the game's "mid") is one entry of the table.
        (code, _, _), = self.page(written, twice, "--check-architecture")
        self.assertEqual(code, 0)

    def test_a_page_without_its_markers_is_an_error_in_both_modes(self):
        for name, text in [("no markers", "# Map\n"), ("no end", f"{BEGIN}\nrow\n"),
                           ("end before begin", f"{END}\n{BEGIN}\n"), ("two begins", f"{BEGIN}\n{BEGIN}\n{END}\n")]:
            with self.subTest(name):
                for code, out, page in self.page(text, TABLE_TARGETS, "--check-architecture", "--write-architecture"):
                    self.assertEqual(code, 2, out)
                    self.assertIn("link table goes between them", out)
                    self.assertEqual(page, text)


if __name__ == "__main__":
    unittest.main()
