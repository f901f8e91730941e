#!/usr/bin/env python3
"""Converts a model that ships as JavaScript arrays (`exports.positions = [[x, y, z], ...]` and
`exports.cells = [[i, j, k], ...]`, indices from 0) into an OBJ and an ASCII PLY file.

The numbers are copied as the source writes them, so that both files hold the same decimals
and any reader that rounds them correctly gets the same model from either.

Usage: scripts/convert-array-model.py SOURCE.js OUTPUT   (writes OUTPUT.obj and OUTPUT.ply)
"""
import json
import os
import re
import sys


def read_array(text, name):
    match = re.search(r"exports\." + name + r"\s*=\s*(\[.*?\]\s*\])", text, re.S)
    if match is None:
        raise ValueError(f"no exports.{name} array")
    # The numbers stay text: no trip through binary floating point.
    rows = json.loads(match.group(1), parse_float=str, parse_int=str)
    return [[str(value) for value in row] for row in rows]


def write_atomically(path, text):
    partial = path + ".partial"
    with open(partial, "w", encoding="ascii", newline="\n") as stream:
        stream.write(text)
    os.replace(partial, path)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    source, output = sys.argv[1], sys.argv[2]
    try:
        with open(source, encoding="utf-8") as stream:
            text = stream.read()
        positions = read_array(text, "positions")
        cells = read_array(text, "cells")
        for row in positions:
            if len(row) != 3:
                raise ValueError("a position without three coordinates")
        for cell in cells:
            if len(cell) < 3 or any(not 0 <= int(i) < len(positions) for i in cell):
                raise ValueError("a cell of fewer than three corners or out of range")
    except (OSError, ValueError) as error:
        reason = error.strerror if isinstance(error, OSError) and error.strerror else error
        print(f"convert-array-model: {source}: {reason}", file=sys.stderr)
        return 1

    name = os.path.basename(output)
    obj = [f"# {name}, converted from {os.path.basename(source)}\n"]
    obj += [f"v {' '.join(row)}\n" for row in positions]
    obj += [f"f {' '.join(str(int(i) + 1) for i in cell)}\n" for cell in cells]
    write_atomically(output + ".obj", "".join(obj))

    ply = ["ply\n", "format ascii 1.0\n", f"comment {name}, converted from "
           f"{os.path.basename(source)}\n", f"element vertex {len(positions)}\n",
           "property float x\n", "property float y\n", "property float z\n",
           f"element face {len(cells)}\n", "property list uchar int vertex_indices\n",
           "end_header\n"]
    ply += [f"{' '.join(row)}\n" for row in positions]
    ply += [f"{len(cell)} {' '.join(str(int(i)) for i in cell)}\n" for cell in cells]
    write_atomically(output + ".ply", "".join(ply))
    return 0


if __name__ == "__main__":
    sys.exit(main())
