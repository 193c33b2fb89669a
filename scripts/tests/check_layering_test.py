#!/usr/bin/env python3
"""Cases of scripts/check-layering on a small made-up repository: libraries
low <- mid <- top (public links), mid links `hidden` privately, `api` is a
header-only library over low, and top_tests is top's test program."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-layering")


def target(name, type_, sources, links=(), interface=()):
    return {"name": name, "type": type_, "sources": list(sources), "links": list(links),
            "interface": list(interface)}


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


def run(files, targets):
    with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as build:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(build, "gravetide-targets.json"), "w", encoding="utf-8") as f:
            json.dump({"targets": targets}, f)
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


if __name__ == "__main__":
    unittest.main()
