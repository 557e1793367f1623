#!/usr/bin/env python3
"""clang-tidy (.clang-tidy) over every source of src/, reusing earlier clean results.

Usage: scripts/check-tidy.py [BUILD_DIR] [JOBS] [SOURCE...]
  (default build/default, nproc, every source of src/)

A source found clean is remembered under a key made of everything its result
depends on: clang-tidy's version, .clang-tidy, the source's compile command and
the bytes of the source and of every header it includes (the build's own
dependency list, `ninja -t deps`, so generated and system headers count too).
A later run checks again only the sources whose key is new; a source with
findings is never remembered, so it is checked (and fails) every time.

The keys live in MIREL_TIDY_CACHE (default ~/.cache/mirel/tidy; keys unused
for 30 days are dropped); an empty MIREL_TIDY_CACHE checks every source. Prints the findings and exits 1 when
there is any, 2 when the build is not configured or not built.
"""

import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def fail(message, code=2):
    print(f"check-tidy: {message}", file=sys.stderr)
    sys.exit(code)


def object_of(command):
    words = shlex.split(command)
    for i, word in enumerate(words[:-1]):
        if word == "-o":
            return words[i + 1]
    return None


def ninja_deps(build):
    """Object (relative to the build folder) -> its inputs, for objects whose list is current."""
    try:
        text = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], check=True, capture_output=True,
                              text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        fail(f"ninja -t deps in {build} failed: {e}")
    deps = {}
    current = None
    for line in text.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            target, _, state = line.partition(": ")
            current = target if state.rstrip().endswith("(VALID)") else None
            if current is not None:
                deps[current] = []
        elif current is not None:
            deps[current].append(line.strip())
    return deps


_file_hashes = {}


def file_hash(path):
    if path not in _file_hashes:
        try:
            _file_hashes[path] = hashlib.sha256(Path(path).read_bytes()).hexdigest()
        except OSError:
            _file_hashes[path] = "missing"
    return _file_hashes[path]


def run_tidy(build, source):
    done = subprocess.run(["clang-tidy", "-p", str(build), "--quiet", source], cwd=ROOT, capture_output=True,
                          text=True)
    output = done.stdout + done.stderr
    found = any(("warning:" in line or "error:" in line) for line in output.splitlines())
    return source, done.returncode == 0 and not found, output


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/default")
    if not build.is_absolute():
        build = ROOT / build
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    database = build / "compile_commands.json"
    if not database.is_file():
        fail(f"{database} is missing (cmake --preset default first)")
    commands = {}
    for entry in json.loads(database.read_text()):
        path = Path(entry["file"])
        if not path.is_absolute():
            path = Path(entry["directory"]) / path
        commands[path.resolve()] = entry
    # Only the sources of src/: tests, tools, benchmarks and fuzz targets share
    # the database but not the rules.
    sources = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "src").rglob("*.cpp"))
    if len(sys.argv) > 3:
        chosen = {str((Path.cwd() / name).resolve().relative_to(ROOT)) for name in sys.argv[3:]}
        unknown = chosen - set(sources)
        if unknown:
            fail(f"not a source of src/: {', '.join(sorted(unknown))}")
        sources = sorted(chosen)

    cache_setting = os.environ.get("MIREL_TIDY_CACHE")
    if cache_setting is None:
        cache = Path.home() / ".cache" / "mirel" / "tidy"
    else:
        cache = Path(cache_setting) if cache_setting else None
    keys = {}
    if cache is not None:
        try:
            version = subprocess.run(["clang-tidy", "--version"], check=True, capture_output=True,
                                     text=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            fail(f"clang-tidy --version failed: {e}")
        common = hashlib.sha256(version.encode() + (ROOT / ".clang-tidy").read_bytes()).hexdigest()
        deps = ninja_deps(build)
        for source in sources:
            entry = commands.get((ROOT / source).resolve())
            if entry is None:
                continue
            inputs = deps.get(object_of(entry.get("command", "")) or "")
            if not inputs:
                continue  # not built yet, or its list is stale: no key, always checked
            key = hashlib.sha256(common.encode())
            key.update(entry["command"].encode())
            for name in inputs:
                path = name if os.path.isabs(name) else os.path.normpath(os.path.join(build, name))
                key.update(f"\0{name}\0{file_hash(path)}".encode())
            keys[source] = key.hexdigest()
        cache.mkdir(parents=True, exist_ok=True)
    todo = []
    for source in sources:
        mark = cache / keys[source] if source in keys else None
        if mark is not None and mark.exists():
            mark.touch()  # in use: kept by the pruning below
        else:
            todo.append(source)

    findings = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, clean, output in pool.map(lambda s: run_tidy(build, s), todo):
            if clean:
                if source in keys:
                    (cache / keys[source]).touch()
            else:
                findings.append((source, output))
    if cache is not None:
        # Keys no run has used for 30 days belong to sources long changed.
        old = time.time() - 30 * 24 * 3600
        for mark in cache.iterdir():
            if mark.stat().st_mtime < old:
                mark.unlink()
    for source, output in findings:
        print(f"== {source}", file=sys.stderr)
        print(output.rstrip(), file=sys.stderr)
    reused = len(sources) - len(todo)
    if findings:
        fail(f"{len(findings)} of {len(sources)} sources with findings ({reused} reused from {cache})", 1)
    where = f" from {cache}" if cache is not None else ""
    print(f"check-tidy: {len(sources)} sources clean ({len(todo)} checked, {reused} reused{where})")


if __name__ == "__main__":
    main()
