#!/usr/bin/env python3
"""Compares the include graph of src/ with the dependency table in README.md and
with each library's links.

Each folder of src/ (and its ui/, gui/ or sqlite/ part, a target of its own) may include only its
own headers and those of the folders its row in the README's table "Folder
dependencies" names. The check fails, naming the file and the include, when a
source reaches elsewhere, when a folder has no row, and when the folders include
each other in a cycle.

Per target (the CMakeLists.txt files of src/): a library's sources and headers
include only headers of itself and of the libraries it links (directly, or
through their PUBLIC links); a header of the library includes only those of
libraries it links PUBLIC, so that its users reach them too; and a PUBLIC link is
one its headers show (else it is PRIVATE). A library's headers are as
cmake/MirelHelpers.cmake has them: HEADERS, else the .h files of its folder but
EXCEPT. The compiler keeps the same rule, since a target's include path holds
only the headers of what it links; this names the fault before a build. The
targets of tests/, bench/, fuzz/ and tools/ are held to the first rule too, with
the headers of their own folders they include.
`--graph` prints the include graph found; `--root DIR` checks the tree DIR.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def unit_of(relative):
    """The folder a path under src/ belongs to: "engine", "core/ui", "core/gui" or "core/sqlite"."""
    parts = pathlib.PurePosixPath(relative).parts
    if len(parts) >= 3 and parts[1] in ("ui", "gui", "sqlite"):
        return parts[0] + "/" + parts[1]
    return parts[0]


def read_table():
    """The rows of the README's table under the heading "Folder dependencies"."""
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    section = text.split("## Folder dependencies", 1)
    if len(section) < 2:
        sys.exit("check-include-graph: README.md has no section \"Folder dependencies\"")
    allowed = {}
    for line in section[1].splitlines():
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        unit = cells[0].strip("`").removeprefix("src/").rstrip("/")
        allowed[unit] = set(re.findall(r"`([^`]+)`", cells[1]))
    return allowed


def read_graph():
    graph = {}
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp") or "tools" in path.relative_to(SRC).parts:
            continue
        relative = path.relative_to(SRC).as_posix()
        if "/" not in relative:
            continue
        unit = unit_of(relative)
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if "/" not in included or not (SRC / included).exists():
                continue   # a header beside the file, generated, or outside src/
            target = unit_of(included)
            if target != unit:
                graph.setdefault(unit, {}).setdefault(target, []).append((relative, included))
        graph.setdefault(unit, {})
    return graph


def folder_cycles(graph):
    """Cycles between the top folders (core/ui counts as core)."""
    edges = {}
    for unit, targets in graph.items():
        for target in targets:
            a, b = unit.split("/")[0], target.split("/")[0]
            if a != b:
                edges.setdefault(a, set()).add(b)
    cycles, state = [], {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                cycles.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return cycles


# --- Per target: each library's includes against its links -----------------

CALL = re.compile(r"\b(mirel_add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)", re.S)
KEYWORDS = {"SOURCES", "HEADERS", "EXCEPT", "PUBLIC", "PRIVATE", "INTERFACE", "STATIC"}


class Target:
    def __init__(self, name, folder):
        self.name, self.folder = name, folder
        self.sources, self.headers = [], []
        self.public, self.private = set(), set()


def read_targets():
    """The targets of src/'s CMakeLists.txt files: mirel_add_library (sources,
    headers, PUBLIC and PRIVATE links), add_executable and target_link_libraries."""
    targets = {}
    for cmake in sorted(SRC.rglob("CMakeLists.txt")):
        folder = cmake.parent.relative_to(SRC).as_posix()
        text = "\n".join(line.split("#", 1)[0] for line in cmake.read_text(encoding="utf-8").splitlines())
        for function, body in CALL.findall(text):
            words = body.split()
            if not words or words[0].startswith("$"):
                continue
            name = words[0]
            if function == "target_link_libraries":
                if name not in targets:
                    continue
                target, section = targets[name], "PRIVATE"
            else:
                target = targets.setdefault(name, Target(name, folder))
                section = "SOURCES"
            given = {"HEADERS": [], "EXCEPT": []}
            for word in words[1:]:
                if word in KEYWORDS:
                    section = word
                elif word.startswith("$"):
                    continue
                elif section == "SOURCES" and word.endswith(".cpp"):
                    target.sources.append(f"{folder}/{word}")
                elif section in given:
                    given[section].append(word)
                elif section in ("PUBLIC", "INTERFACE"):
                    target.public.add(word)
                elif section == "PRIVATE":
                    target.private.add(word)
            if function == "mirel_add_library":
                # As cmake/MirelHelpers.cmake: HEADERS, else the folder's headers but EXCEPT.
                names = given["HEADERS"] or sorted(p.name for p in cmake.parent.glob("*.h")
                                                   if p.name not in given["EXCEPT"])
                target.headers = [f"{folder}/{n}" for n in names]
    return targets


def public_closure(targets, name, seen=None):
    """The libraries whose headers a user of `name` reaches: itself and, through
    its PUBLIC links, theirs."""
    seen = set() if seen is None else seen
    if name in seen or name not in targets:
        return seen
    seen.add(name)
    for link in targets[name].public:
        public_closure(targets, link, seen)
    return seen


def target_faults(targets):
    owner = {h: t.name for t in targets.values() for h in t.headers}
    faults = []
    for target in targets.values():
        reach = {target.name}
        for link in target.public | target.private:
            public_closure(targets, link, reach)
        through_public = {target.name}
        for link in target.public:
            public_closure(targets, link, through_public)
        shown = set()  # libraries the target's own headers include
        for path in target.sources + target.headers:
            file = SRC / path
            if not file.exists():
                faults.append(f"src/{target.folder}/CMakeLists.txt: {target.name} names {path}, which is missing")
                continue
            for included in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
                library = owner.get(included)
                if library is None or library == target.name:
                    continue
                if library not in reach:
                    faults.append(f"src/{path} includes \"{included}\" of {library}, "
                                  f"which {target.name} does not link")
                elif path in target.headers:
                    shown.add(library)
                    if library not in through_public:
                        faults.append(f"src/{path} (a header of {target.name}) includes \"{included}\" "
                                      f"of {library}: {target.name} links it PRIVATE, its users cannot reach it")
        for link in sorted(target.public):
            if link in targets and link not in shown:
                faults.append(f"{target.name} links {link} PUBLIC, but none of its headers includes one of "
                              f"{link}'s: link it PRIVATE")
    return faults


# --- The other targets: tests, benchmarks, fuzz targets, tools ---------------

OTHER_ROOTS = ("tests", "bench", "fuzz", "tools")
OTHER_CALL = re.compile(r"\b(mirel_add_gtest|mirel_add_qtest|mirel_add_bench|mirel_add_fuzzer|add_executable|"
                        r"add_library|target_link_libraries)\s*\(([^)]*)\)", re.S)
# What the helpers of cmake/MirelHelpers.cmake link beside DEPENDS.
IMPLICIT_LINKS = {"mirel_add_gtest": {"mirel_testsupport"}}


def read_other_targets():
    """The targets of tests/, bench/, fuzz/ and tools/: sources, and links (a
    PUBLIC link of a library there reaches its users, as in src/)."""
    targets = {}
    for root in OTHER_ROOTS:
        for cmake in sorted((ROOT / root).rglob("CMakeLists.txt")):
            text = "\n".join(line.split("#", 1)[0] for line in cmake.read_text(encoding="utf-8").splitlines())
            for function, body in OTHER_CALL.findall(text):
                words = body.split()
                if not words or words[0].startswith("$") or words[0] == "name":
                    continue  # a helper's own definition
                target = targets.setdefault(words[0], Target(words[0], cmake.parent.relative_to(ROOT).as_posix()))
                target.private |= IMPLICIT_LINKS.get(function, set())
                section = "PRIVATE" if function == "target_link_libraries" else "SOURCES"
                for word in words[1:]:
                    if word in ("SOURCES", "DEPENDS", "PUBLIC", "PRIVATE", "INTERFACE", "STATIC"):
                        section = "PRIVATE" if word == "DEPENDS" else word
                    elif word.startswith("$"):
                        continue
                    elif section == "SOURCES" and word.endswith(".cpp"):
                        target.sources.append(f"{target.folder}/{word}")
                    elif section in ("PUBLIC", "INTERFACE"):
                        target.public.add(word)
                    elif section == "PRIVATE":
                        target.private.add(word)
    return targets


def included_files(path, seen):
    """`path` and the headers outside src/ it includes, at any depth (beside it,
    or from the top of tests/, tools/ or bench/)."""
    if path in seen or not path.is_file():
        return seen
    seen.add(path)
    for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
        for base in (path.parent, *(ROOT / root for root in OTHER_ROOTS)):
            if (base / included).is_file():
                included_files(base / included, seen)
                break
    return seen


def other_target_faults(targets, others):
    """An include of a src/ header, from a target of tests/, bench/, fuzz/ or
    tools/ or a header it includes, of a library the target does not reach."""
    owner = {h: t.name for t in targets.values() for h in t.headers}
    every = {**others, **targets}
    faults = []
    for target in others.values():
        reach = {target.name}
        for link in target.public | target.private:
            public_closure(every, link, reach)
        for source in target.sources:
            for file in sorted(included_files(ROOT / source, set())):
                for included in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
                    library = owner.get(included)
                    if library is not None and library not in reach:
                        faults.append(f"{file.relative_to(ROOT).as_posix()} includes \"{included}\" of {library}, "
                                      f"which {target.name} ({source}) does not link")
    return sorted(set(faults))


def main():
    global ROOT, SRC
    if "--root" in sys.argv:  # another tree laid out as this one (the check's own test)
        ROOT = pathlib.Path(sys.argv[sys.argv.index("--root") + 1]).resolve()
        SRC = ROOT / "src"
    graph = read_graph()
    if "--graph" in sys.argv:
        for unit in sorted(graph):
            print(f"{unit}: {' '.join(sorted(graph[unit]))}")
        return 0
    allowed = read_table()
    faults = []
    for unit in sorted(graph):
        if unit not in allowed:
            faults.append(f"src/{unit}/ has no row in README.md's folder dependencies")
            continue
        for target, uses in sorted(graph[unit].items()):
            if target not in allowed[unit]:
                source, included = uses[0]
                faults.append(f"src/{source} includes \"{included}\": {unit} may not reach {target}"
                              f" ({len(uses)} include{'s' if len(uses) > 1 else ''})")
    for cycle in folder_cycles(graph):
        faults.append("folders include each other: " + " -> ".join(cycle))
    targets = read_targets()
    faults += target_faults(targets)
    faults += other_target_faults(targets, read_other_targets())
    for fault in faults:
        print(fault, file=sys.stderr)
    folders = len(graph)
    edges = sum(len(t) for t in graph.values())
    print(f"include graph: {folders} folders, {edges} dependencies, {len(targets)} targets, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
