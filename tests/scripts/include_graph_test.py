#!/usr/bin/env python3
"""scripts/check-include-graph.py on small trees: each fault of a target's
includes against its links is named, and a tree that keeps the rules passes."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-include-graph.py"

README = """# t

## Folder dependencies

| folder | includes from |
|---|---|
| `low` | |
| `mid` | `low` |
| `top` | `low` `mid` |
"""


def tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def check(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        tree(root, {"README.md": README, **files})
        run = subprocess.run([sys.executable, str(CHECK), "--root", str(root)], capture_output=True, text=True)
        return run.returncode, run.stderr.splitlines()


# low <- mid (PUBLIC, shown by mid's header) <- top (PRIVATE)
SOUND = {
    "src/low/CMakeLists.txt": "mirel_add_library(mirel_low\n    SOURCES Low.cpp\n    PUBLIC Qt6::Core)\n",
    "src/low/Low.h": "#pragma once\n",
    "src/low/Low.cpp": '#include "low/Low.h"\n',
    "src/mid/CMakeLists.txt": "# mid\nmirel_add_library(mirel_mid SOURCES Mid.cpp PUBLIC mirel_low)\n",
    "src/mid/Mid.h": '#pragma once\n#include "low/Low.h"\n',
    "src/mid/Mid.cpp": '#include "mid/Mid.h"\n',
    "src/top/CMakeLists.txt": "mirel_add_library(mirel_top SOURCES Top.cpp PRIVATE mirel_mid)\n",
    "src/top/Top.h": "#pragma once\n",
    "src/top/Top.cpp": '#include "top/Top.h"\n#include "mid/Mid.h"\n#include "low/Low.h"\n',
    # A test reaches low through mid's PUBLIC link, from a support header.
    "tests/t/CMakeLists.txt": "mirel_add_gtest(t_tests SOURCES T.cpp DEPENDS mirel_mid)\n",
    "tests/t/T.cpp": '#include "support/Helper.h"\n',
    "tests/support/Helper.h": '#include "low/Low.h"\n',
}


class IncludeGraphTest(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        self.assertEqual(check(SOUND), (0, []))

    def test_each_fault_is_named(self):
        cases = [
            # (what changes, the fault's words)
            ({"src/top/CMakeLists.txt": "mirel_add_library(mirel_top SOURCES Top.cpp PRIVATE mirel_low)\n"},
             'src/top/Top.cpp includes "mid/Mid.h" of mirel_mid, which mirel_top does not link'),
            ({"src/mid/CMakeLists.txt": "mirel_add_library(mirel_mid SOURCES Mid.cpp PRIVATE mirel_low)\n"},
             "src/mid/Mid.h (a header of mirel_mid) includes \"low/Low.h\" of mirel_low: mirel_mid links it PRIVATE"),
            ({"src/mid/Mid.h": "#pragma once\n", "src/mid/Mid.cpp": '#include "mid/Mid.h"\n#include "low/Low.h"\n'},
             "mirel_mid links mirel_low PUBLIC, but none of its headers includes one of mirel_low's"),
            ({"src/top/CMakeLists.txt": "mirel_add_library(mirel_top SOURCES Top.cpp Gone.cpp PRIVATE mirel_mid)\n"},
             "mirel_top names top/Gone.cpp, which is missing"),
            # A header its folder's library leaves to another is not the first one's.
            ({"src/low/CMakeLists.txt": "mirel_add_library(mirel_low SOURCES Low.cpp EXCEPT Low.h)\n"
                                        "mirel_add_library(mirel_low_view SOURCES HEADERS Low.h)\n"},
             'src/mid/Mid.h includes "low/Low.h" of mirel_low_view, which mirel_mid does not link'),
            ({"tests/t/CMakeLists.txt": "mirel_add_gtest(t_tests SOURCES T.cpp DEPENDS mirel_top)\n"},
             'tests/support/Helper.h includes "low/Low.h" of mirel_low, which t_tests (tests/t/T.cpp) does not link'),
            ({"src/low/Low.cpp": '#include "low/Low.h"\n#include "top/Top.h"\n'},
             'src/low/Low.cpp includes "top/Top.h": low may not reach top'),
        ]
        for change, fault in cases:
            with self.subTest(fault=fault):
                code, lines = check({**SOUND, **change})
                self.assertEqual(code, 1)
                self.assertTrue(any(fault in line for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
