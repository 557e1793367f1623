#!/usr/bin/env python3
"""Compares the include graph of src/ with the dependency table in README.md.

Each folder of src/ (and its ui/ or gui/ part, a target of its own) may include only its
own headers and those of the folders its row in the README's table "Folder
dependencies" names. The check fails, naming the file and the include, when a
source reaches elsewhere, when a folder has no row, and when the folders include
each other in a cycle. `--graph` prints the include graph found.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def unit_of(relative):
    """The folder a path under src/ belongs to: "engine", "core/ui" or "core/gui"."""
    parts = pathlib.PurePosixPath(relative).parts
    if len(parts) >= 3 and parts[1] in ("ui", "gui"):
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


def main():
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
    for fault in faults:
        print(fault, file=sys.stderr)
    folders = len(graph)
    edges = sum(len(t) for t in graph.values())
    print(f"include graph: {folders} folders, {edges} dependencies, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
