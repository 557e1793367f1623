#!/usr/bin/env python3
"""The operator's guide (data/help/index.html) against the program: every
window and dialog class of src/ has a section whose id is the class name (the
place F1 opens it at), every picture the guide shows is in data/help/images/
(scripts/guide-screenshots.sh takes them from the real windows), every picture
there is shown, and the production topics are described.
    check-guide.py [SOURCE_DIR]"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
guide_path = root / "data/help/index.html"
guide = guide_path.read_text(encoding="utf-8")
problems = []

# Windows: dialogs, the symbol editors and the main window's own windows.
window = re.compile(r"class\s+(\w+)\s+(?:final\s+)?:\s*public\s+(?:\w+::)*(QDialog|SymbolEditorForm)\b")
main_forms = re.compile(r"class\s+(TForm\d+)\s+(?:final\s+)?:\s*public\s+QWidget\b")
classes = set()
for header in sorted(root.glob("src/**/*.h")):
    text = header.read_text(encoding="utf-8")
    classes.update(m.group(1) for m in window.finditer(text))
    classes.update(m.group(1) for m in main_forms.finditer(text))
classes.discard("SymbolEditorForm")  # the editors' base, no window of its own
ids = set(re.findall(r'\bid="([^"]+)"', guide))
for name in sorted(classes - ids):
    problems.append(f"the window {name} has no section (id=\"{name}\") in {guide_path.name}")

images = set(re.findall(r'<img\s+src="images/([^"]+)"', guide))
folder = root / "data/help/images"
present = {p.name for p in folder.glob("*.png")} if folder.is_dir() else set()
for name in sorted(images - present):
    problems.append(f"the picture images/{name} is missing (scripts/guide-screenshots.sh)")
for name in sorted(present - images):
    problems.append(f"images/{name} is shown nowhere in {guide_path.name}")

topics = ["作业记录", "重印", "校准", "标签纸", "从第几个标签开始", "每个标签份数", "测试打印",
          "PostgreSQL", "CSV", ".xlsx", "--external CSV"]
for topic in topics:
    if topic not in guide:
        problems.append(f"{guide_path.name} does not describe {topic}")

for problem in problems:
    print("check-guide: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
