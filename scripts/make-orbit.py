#!/usr/bin/env python3
"""Writes an orbit animation of a scene: one scene file a frame, the camera going once round
the scene about the vertical axis, the lights and objects staying where they are.

    scripts/make-orbit.py [--frames N] [--render PROGRAM] SCENE DIRECTORY
    vemblo-render -o 'DIRECTORY/frame-%04d.png' DIRECTORY/frame-*.vsc

The camera turns about the vertical line through the middle of the scene's spheres (y grows
downwards in scene files), keeping its height, its distance and its tilt. The scene is read
through `vemblo-render --print-scene` (PROGRAM; default: $VEMBLO_RENDER, or vemblo-render on the
PATH), so any scene it reads will do, the built-in one included (SCENE "builtin").
"""

import argparse
import math
import os
import pathlib
import re
import subprocess
import sys

VECTOR = r"(-?[0-9.eE+-]+) (-?[0-9.eE+-]+) (-?[0-9.eE+-]+)"


def canonical_text(render, scene):
    arguments = [render, "--print-scene"] + ([] if scene == "builtin" else [scene])
    return subprocess.run(arguments, check=True, capture_output=True, text=True).stdout


def vector(block, name):
    match = re.search(r"^\s*%s %s$" % (name, VECTOR), block, re.MULTILINE)
    if match is None:
        sys.exit("make-orbit: the camera has no %s" % name)
    return [float(value) for value in match.groups()]


def turned(v, angle):
    """`v` turned by `angle` about the vertical (y) axis."""
    cos, sin = math.cos(angle), math.sin(angle)
    return [v[0] * cos + v[2] * sin, v[1], -v[0] * sin + v[2] * cos]


def number(value):
    return repr(round(value, 12) + 0.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=60, help="frames in the orbit (default 60)")
    parser.add_argument("--render", default=os.environ.get("VEMBLO_RENDER", "vemblo-render"))
    parser.add_argument("scene")
    parser.add_argument("directory", type=pathlib.Path)
    arguments = parser.parse_args()
    if arguments.frames < 1:
        sys.exit("make-orbit: --frames must be 1 or more")

    text = canonical_text(arguments.render, arguments.scene)
    camera = re.search(r"^camera \{\n(.*?)^\}\n", text, re.MULTILINE | re.DOTALL)
    if camera is None:
        sys.exit("make-orbit: no camera block in the scene's canonical text")
    block = camera.group(1)
    eye = vector(block, "eye")
    names = ["direction", "horizontal", "vertical"]
    axes = {name: vector(block, name) for name in names}
    centres = [[float(v) for v in m.groups()]
               for m in re.finditer(r"^\s*centre %s$" % VECTOR, text, re.MULTILINE)]
    # The pivot: the spheres' middle, or without spheres the point 100 units ahead.
    if centres:
        pivot = [sum(c[0] for c in centres) / len(centres), 0.0,
                 sum(c[2] for c in centres) / len(centres)]
    else:
        pivot = [eye[0] + 100 * axes["direction"][0], 0.0, eye[2] + 100 * axes["direction"][2]]

    arguments.directory.mkdir(parents=True, exist_ok=True)
    for frame in range(arguments.frames):
        angle = 2 * math.pi * frame / arguments.frames
        offset = turned([eye[0] - pivot[0], eye[1], eye[2] - pivot[2]], angle)
        lines = ["    eye %s %s %s" % (number(pivot[0] + offset[0]), number(offset[1]),
                                        number(pivot[2] + offset[2]))]
        for name in names:
            lines.append("    %s %s" % (name, " ".join(number(v) for v in
                                                    turned(axes[name], angle))))
        new_camera = "camera {\n" + "\n".join(lines) + "\n}\n"
        frame_text = text[:camera.start()] + new_camera + text[camera.end():]
        (arguments.directory / ("frame-%04d.vsc" % frame)).write_text(
            "// Frame %d of %d of an orbit of %s, made by scripts/make-orbit.py.\n%s"
            % (frame, arguments.frames, arguments.scene, frame_text))


if __name__ == "__main__":
    main()
