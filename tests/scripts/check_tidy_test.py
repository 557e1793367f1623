#!/usr/bin/env python3
"""scripts/check-tidy.py --changed-since on a small built tree with its own git
history: after a clean whole run wrote the marker, a change checks the sources it
touched and those including a header it touched, and what can change every
result (.clang-tidy, clang-tidy's version, compile flags, a marker the history
does not hold) checks every source; --write-marker refuses a tree that differs
from HEAD."""
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-tidy.py"
MARKER = ".ci/tidy-clean"

FILES = {
    "CMakeLists.txt": "cmake_minimum_required(VERSION 3.25)\nproject(t CXX)\n"
                      "set(CMAKE_EXPORT_COMPILE_COMMANDS ON)\nset(EXTRA \"\" CACHE STRING \"\")\n"
                      "add_library(t STATIC src/a.cpp src/b.cpp)\n"
                      "target_compile_options(t PRIVATE ${EXTRA})\n",
    ".clang-tidy": "Checks: '-*,modernize-use-nullptr'\nWarningsAsErrors: '*'\n",
    ".gitignore": "/build/\n",
    "src/h.h": "#pragma once\ninline int h() { return 1; }\n",
    "src/a.cpp": '#include "h.h"\nint a() { return h(); }\n',
    "src/b.cpp": "int b() { return 2; }\n",
}


def write(root, name, text):
    path = root / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def run(root, *command):
    done = subprocess.run(command, cwd=root, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)}: {done.stdout}{done.stderr}")


def commit(root, message):
    run(root, "git", "add", "-A")
    run(root, "git", "-c", "user.name=t", "-c", "user.email=t@example.org", "commit", "-qm", message)


def build(root, *options):
    run(root, "cmake", "-S", ".", "-B", "build", "-G", "Ninja", *options)
    run(root, "cmake", "--build", "build")


def tidy(root, *arguments):
    done = subprocess.run([sys.executable, str(CHECK), "--root", str(root), *arguments, "build", "2"],
                          cwd=root, capture_output=True, text=True, env={"MIREL_TIDY_CACHE": "", "PATH": "/usr/bin:/bin"})
    return done.returncode, done.stdout + done.stderr


def selection(output):
    """"every" when every source was checked, else the sources chosen."""
    if "checking every source" in output:
        return "every"
    return sorted(re.findall(r"^check-tidy:   (src/\S+): ", output, re.MULTILINE))


def append(name, text):
    return lambda root: write(root, name, (root / name).read_text() + text)


def with_marker_line(key, value):
    def change(root):
        lines = (root / MARKER).read_text().splitlines()
        write(root, MARKER, "\n".join(f"{key} {value}" if line.startswith(key + " ") else line
                                     for line in lines) + "\n")
    return change


# name, change after the clean run (then built), committed?, sources checked, exit code
CASES = [
    ("nothing changed", lambda root: None, False, [], 0),
    ("a header changed: its includers", append("src/h.h", "inline int g() { return 2; }\n"), True,
     ["src/a.cpp"], 0),
    ("a source changed, not committed", append("src/b.cpp", "int c() { return 3; }\n"), False, ["src/b.cpp"], 0),
    ("a finding in a changed source fails", append("src/b.cpp", "int *p = 0;\n"), True, ["src/b.cpp"], 1),
    (".clang-tidy changed", append(".clang-tidy", "# again\n"), True, "every", 0),
    ("another clang-tidy", with_marker_line("clang-tidy", "LLVM version 1.0"), True, "every", 0),
    ("a commit not in the history", with_marker_line("commit", "0123456789abcdef0123456789abcdef01234567"), True,
     "every", 0),
    ("no marker", lambda root: (root / MARKER).unlink(), True, "every", 0),
    ("a compile flag for every source", lambda root: build(root, "-DEXTRA=-DEXTRA_FLAG"), False,
     ["src/a.cpp", "src/b.cpp"], 0),
]


class CheckTidyChangedTest(unittest.TestCase):
    def fixture(self, folder):
        root = pathlib.Path(folder)
        for name, text in FILES.items():
            write(root, name, text)
        run(root, "git", "init", "-q")
        commit(root, "start")
        build(root)
        rc, output = tidy(root, "--write-marker", MARKER)
        self.assertEqual(rc, 0, output)
        self.assertIn("2 sources clean", output)
        commit(root, "clean")
        return root

    def test_changes_choose_the_sources_checked(self):
        for name, change, committed, expected, code in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = self.fixture(folder)
                change(root)
                if committed:
                    commit(root, name)
                run(root, "cmake", "--build", "build")
                rc, output = tidy(root, "--changed-since", MARKER)
                self.assertEqual((selection(output), rc), (expected, code), output)
                if code:
                    self.assertIn("modernize-use-nullptr", output)

    def test_the_marker_is_written_only_for_a_tree_equal_to_head(self):
        with tempfile.TemporaryDirectory() as folder:
            root = self.fixture(folder)
            head = subprocess.run(["git", "rev-parse", "HEAD~1"], cwd=root, capture_output=True,
                                  text=True).stdout.strip()
            self.assertIn(f"commit {head}\n", (root / MARKER).read_text())
            before = (root / MARKER).read_text()
            append("src/b.cpp", "int c() { return 3; }\n")(root)
            rc, output = tidy(root, "--write-marker", MARKER)
            self.assertEqual(rc, 2, output)
            self.assertIn("src/b.cpp", output)
            self.assertEqual((root / MARKER).read_text(), before)


if __name__ == "__main__":
    unittest.main()
