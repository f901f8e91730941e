#!/usr/bin/env python3
"""Checks the rooms' layering: each room includes only itself and the rooms it is allowed to
depend on (those below it), and no two units (a header and its source) include each other.

Usage: scripts/check-layering.py [ROOT]   (exit 1 and one line a fault when the layering is broken)
"""
import pathlib
import re
import sys

# Each room and the rooms it may include, which the CMake targets mirror.
ALLOWED = {
    "platform": set(),
    "maths": set(),
    "kernel": {"platform"},
    "simd": set(),
    "parallel": set(),
    "scene": {"maths", "kernel", "platform"},
    "image": {"parallel", "platform"},
    "accel": {"scene", "kernel", "platform", "parallel", "simd"},
    "render": {"accel", "scene", "maths", "kernel", "platform", "simd"},
    "bands": {"render", "accel", "image", "scene", "kernel", "platform", "parallel"},
    "model": {"kernel", "platform"},
    "scenefile": {"model", "render", "accel", "scene", "kernel", "platform", "parallel"},
    "document": {"render", "scene", "kernel", "platform"},
    "cluster": {"bands", "image", "render", "scene", "kernel", "platform", "parallel"},
    "cli": {"cluster", "bands", "image", "scenefile", "render", "scene", "kernel", "platform", "parallel"},
    "shell": {"bands", "image", "scenefile", "render", "scene", "kernel", "platform"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    includes = {}
    for room in ALLOWED:
        for path in sorted((root / room).glob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            name = f"{room}/{path.name}"
            targets = INCLUDE.findall(path.read_text(encoding="utf-8"))
            unit = f"{room}/{path.stem}"
            includes.setdefault(unit, set()).update(
                t.rsplit(".", 1)[0] for t in targets if t.split("/", 1)[0] in ALLOWED)
            for target in targets:
                other = target.split("/", 1)[0]
                if other == room or other not in ALLOWED:
                    continue
                if other not in ALLOWED[room]:
                    faults.append(f"{name}: includes {target}: {room}/ may not depend on {other}/")
    for unit, targets in includes.items():
        for target in targets:
            if target != unit and unit in includes.get(target, ()) and unit < target:
                faults.append(f"{unit} and {target} include each other's headers")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
