#!/usr/bin/env python3
"""clang-tidy (.clang-tidy) over every source of src/, reusing earlier clean results.

Usage: scripts/check-tidy.py [--changed-since MARKER | --write-marker MARKER]
                             [--root DIR] [BUILD_DIR] [JOBS] [SOURCE...]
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

A marker file (.ci/tidy-clean) names the last commit a whole run found clean,
with the clang-tidy version and the compile flags of that run.
--write-marker MARKER checks every source and, when all are clean and no
tracked file differs from HEAD, writes HEAD's commit into MARKER (the weekly
full run, `make tidy-full`; the new marker is then committed).
--changed-since MARKER checks only the sources changed since the marker's
commit and those including a header changed since then (CI's run, `make
tidy-changed`), and those whose compile command is not one the clean run saw
(a flag given to every source brings every source). It checks every source
instead when the marker is missing or its commit is not in the clone's history,
when a .clang-tidy changed, or when clang-tidy's version is not the marker's.
"""

import argparse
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


def tidy_version():
    try:
        text = subprocess.run(["clang-tidy", "--version"], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        fail(f"clang-tidy --version failed: {e}")
    # The line naming the release ("Debian LLVM version 14.0.6"), not the build's options.
    return next((line.strip() for line in text.splitlines() if "version" in line), text.strip())


def git(*args):
    return subprocess.run(["git", "-C", str(ROOT), *args], capture_output=True, text=True)


def flags_of(entry, build):
    """The compile command without what names this one source (its file, object and
    dependency file) and with the clone's and build's folders made neutral: sources
    of one target give one value, and a changed flag gives a new one."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word == "-c" or os.path.normpath(os.path.join(entry["directory"], word)) == source:
            continue
        else:
            kept.append(word.replace(str(build), "<build>").replace(str(ROOT), "<root>"))
    kept[0] = os.path.basename(kept[0])
    return hashlib.sha256(" ".join(kept).encode()).hexdigest()[:16]


def read_marker(path):
    """{"commit": str, "clang-tidy": str, "flags": set} or None when there is no marker."""
    try:
        lines = path.read_text().splitlines()
    except OSError:
        return None
    marker = {"flags": set()}
    for line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        key, _, value = line.partition(" ")
        if key == "flags":
            marker["flags"].add(value.strip())
        else:
            marker[key] = value.strip()
    return marker if marker.get("commit") else None


def write_marker(path, version, flags):
    head = git("rev-parse", "HEAD")
    if head.returncode != 0:
        fail(f"no commit to record in {path}: {head.stderr.strip()}")
    lines = [
        "# The last commit a whole clang-tidy run found clean (make tidy-full writes this",
        "# file; commit it). make tidy-changed checks the sources changed since then and",
        "# those whose compile flags are none of these; every source for another version.",
        f"commit {head.stdout.strip()}",
        f"clang-tidy {version}",
    ]
    lines += [f"flags {value}" for value in sorted(flags)]
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(lines) + "\n")


def changed_since(marker_path, marker, version):
    """Files (absolute, resolved) changed since the marker's commit, or a reason to
    check every source."""
    if marker is None:
        return None, f"no marker {marker_path}"
    commit = marker["commit"]
    if git("merge-base", "--is-ancestor", commit, "HEAD").returncode != 0:
        return None, f"the marker's commit {commit[:12]} is not in this clone's history"
    if marker.get("clang-tidy") != version:
        return None, f"clang-tidy is {version}, the marker's run had {marker.get('clang-tidy')}"
    diff = git("diff", "--name-only", "--no-renames", commit)
    others = git("ls-files", "--others", "--exclude-standard")
    if diff.returncode != 0 or others.returncode != 0:
        return None, f"git diff {commit[:12]} failed: {(diff.stderr + others.stderr).strip()}"
    names = set(diff.stdout.splitlines()) | set(others.stdout.splitlines())
    changed_configs = sorted(name for name in names if name == ".clang-tidy" or name.endswith("/.clang-tidy"))
    if changed_configs:
        return None, f"{', '.join(changed_configs)} changed"
    return {str((ROOT / name).resolve()) for name in names}, None


def select_changed(sources, commands, deps, changed, flags, clean_flags):
    """The sources to check given the files changed, each with the reason: a source
    whose compile command is not one of the clean run's is checked too (a flag for
    every source brings every source)."""
    chosen = {}
    for source in sources:
        if str((ROOT / source).resolve()) in changed:
            chosen[source] = "changed"
            continue
        if flags.get(source) not in clean_flags:
            chosen[source] = "compile flags not those of the clean run"
            continue
        entry = commands.get((ROOT / source).resolve())
        inputs = deps.get(object_of(entry.get("command", "")) or "") if entry else None
        if not inputs:
            chosen[source] = "no dependency list in the build"
            continue
        build = Path(entry["directory"])
        for name in inputs:
            path = Path(name if os.path.isabs(name) else os.path.join(build, name)).resolve()
            if str(path) in changed:
                chosen[source] = f"includes {path.relative_to(ROOT) if path.is_relative_to(ROOT) else path}"
                break
    return chosen


def parse_arguments():
    parser = argparse.ArgumentParser(description="clang-tidy over the sources of src/")
    parser.add_argument("--root", help="the source tree (default: this script's)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--changed-since", metavar="MARKER",
                      help="check only what changed since the marker's commit")
    mode.add_argument("--write-marker", metavar="MARKER",
                      help="check every source; when clean, record HEAD in MARKER")
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("jobs", nargs="?", type=int, default=os.cpu_count() or 1)
    parser.add_argument("sources", nargs="*")
    arguments = parser.parse_args()
    if arguments.write_marker and arguments.sources:
        parser.error("--write-marker checks every source: name none")
    return arguments


def main():
    global ROOT
    arguments = parse_arguments()
    if arguments.root:
        ROOT = Path(arguments.root).resolve()
    build = Path(arguments.build)
    if not build.is_absolute():
        build = ROOT / build
    jobs = arguments.jobs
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
    if arguments.sources:
        chosen = {str((Path.cwd() / name).resolve().relative_to(ROOT)) for name in arguments.sources}
        unknown = chosen - set(sources)
        if unknown:
            fail(f"not a source of src/: {', '.join(sorted(unknown))}")
        sources = sorted(chosen)

    version = tidy_version()
    flags = {s: flags_of(commands[(ROOT / s).resolve()], build) for s in sources if (ROOT / s).resolve() in commands}
    deps = None
    if arguments.write_marker:
        dirty = git("status", "--porcelain", "--untracked-files=no", "--", ".", f":!{arguments.write_marker}")
        if dirty.returncode != 0 or dirty.stdout.strip():
            fail(f"--write-marker records HEAD, but the tree differs from it:\n{dirty.stdout}{dirty.stderr}")
    if arguments.changed_since:
        marker_path = ROOT / arguments.changed_since
        marker = read_marker(marker_path)
        changed, why_all = changed_since(marker_path, marker, version)
        if changed is None:
            print(f"check-tidy: checking every source: {why_all}")
        else:
            deps = ninja_deps(build)
            chosen = select_changed(sources, commands, deps, changed, flags, marker["flags"])
            age = git("log", "-1", "--format=%cr", marker["commit"]).stdout.strip()
            print(f"check-tidy: {len(chosen)} of {len(sources)} sources changed since "
                  f"{marker['commit'][:12]} ({arguments.changed_since}, committed {age}) or include a changed header")
            for source, why in sorted(chosen.items()):
                print(f"check-tidy:   {source}: {why}")
            sources = sorted(chosen)

    cache_setting = os.environ.get("MIREL_TIDY_CACHE")
    if cache_setting is None:
        cache = Path.home() / ".cache" / "mirel" / "tidy"
    else:
        cache = Path(cache_setting) if cache_setting else None
    keys = {}
    if cache is not None:
        common = hashlib.sha256(version.encode() + (ROOT / ".clang-tidy").read_bytes()).hexdigest()
        if deps is None:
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
    if arguments.write_marker:
        write_marker(ROOT / arguments.write_marker, version, set(flags.values()))
        print(f"check-tidy: {arguments.write_marker} now names this commit; commit it")


if __name__ == "__main__":
    main()
