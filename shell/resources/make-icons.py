#!/usr/bin/env python3
"""Draws the application's icons and writes them as PNG files beside this script.

The toolbar images are 16 by 16 pixel art drawn here as character grids; the application
icon, at 16 and 32 pixels, is a shaded ball over a tiled floor under a pale sky. Each image
uses at most 16 colours. Run it after changing a drawing and commit the PNG files it writes:
the build takes them from icons/ and does not run this script.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Shared palette of the pixel-art images; "." is transparent.
PALETTE = {
    ".": None,
    "k": (24, 24, 28),  # outline
    "w": (255, 255, 255),  # paper
    "g": (150, 150, 158),  # steel, text lines
    "s": (205, 208, 214),  # light steel
    "r": (196, 32, 40),  # handles, close cross
    "d": (120, 16, 24),  # dark red
    "b": (29, 78, 216),  # the about disc: a blue no other image uses
    "n": (150, 96, 48),  # clipboard board
    "y": (226, 186, 64),  # clip
}

CUT = """
................
...g.......g....
...sg.....gs....
....sg...gs.....
....sg...gs.....
.....sg.gs......
......sgs.......
.......k........
......rkr.......
.....r...r......
....rr...rr.....
...r..r.r..r....
...r..r.r..r....
...r..r.r..r....
....rr...rr.....
................
"""

COPY = """
................
.kkkkkkk........
.kwwwwwk........
.kwgggwk........
.kwwwwwkkkkkk...
.kwgggkwwwwwwk..
.kwwwwkwgggwwk..
.kwgggkwwwwwwk..
.kwwwwkwggggwk..
.kkkkkkwwwwwwk..
......kwggggwk..
......kwwwwwwk..
......kwgggwwk..
......kwwwwwwk..
......kkkkkkkk..
................
"""

PASTE = """
................
......kkkk......
..nnnkyyyyknnn..
..nnkyyyyyyknn..
..nnkkkkkkkknn..
..nnnnnnnnnnnn..
..nn.kkkkkkkkk..
..nn.kwwwwwwwk..
..nn.kwggggwwk..
..nn.kwwwwwwwk..
..nn.kwgggggwk..
..nn.kwwwwwwwk..
..nn.kwggggwwk..
..nnnkwwwwwwwk..
.....kkkkkkkkk..
................
"""

ABOUT = """
................
.....bbbbbb.....
...bbbbbbbbbb...
..bbbbbwwbbbbb..
..bbbbbwwbbbbb..
.bbbbbbbbbbbbbb.
.bbbbbwwwbbbbbb.
.bbbbbbwwbbbbbb.
.bbbbbbwwbbbbbb.
.bbbbbbwwbbbbbb.
.bbbbbbwwbbbbbb.
..bbbbbwwbbbbb..
..bbbbwwwwbbbb..
...bbbbbbbbbb...
.....bbbbbb.....
................
"""

CLOSE = """
................
................
..dd........dd..
..drd......drd..
...drd....drd...
....drd..drd....
.....drddrd.....
......drrd......
......drrd......
.....drddrd.....
....drd..drd....
...drd....drd...
..drd......drd..
..dd........dd..
................
................
"""


def grid_pixels(drawing):
    rows = [row for row in drawing.strip("\n").split("\n")]
    assert len(rows) == 16 and all(len(row) == 16 for row in rows), "images are 16 by 16"
    pixels = []
    for row in rows:
        line = []
        for char in row:
            colour = PALETTE[char]
            line.append((0, 0, 0, 0) if colour is None else colour + (255,))
        pixels.append(line)
    return pixels


# Colours of the application icon, at most 16.
SKY = (175, 200, 255)
TILE_LIGHT = (150, 175, 150)
TILE_DARK = (96, 118, 96)
BALL = [(60, 14, 14), (92, 22, 22), (124, 34, 34), (156, 48, 48), (186, 66, 66),
        (212, 90, 90), (232, 124, 124), (246, 170, 170), (255, 232, 232)]
SHADOW = (72, 86, 72)


def ball_pixels(size):
    """A lit ball on a checkered floor, four samples per pixel, snapped to the icon colours."""
    colours = [SKY, TILE_LIGHT, TILE_DARK, SHADOW] + BALL
    horizon = 0.62 * size
    cx, cy, radius = 0.5 * size, 0.46 * size, 0.36 * size
    light = (-0.55, -0.6, 0.58)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)
    pixels = []
    for y in range(size):
        line = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            dx, dy = (px - cx) / radius, (py - cy) / radius
            if dx * dx + dy * dy <= 0.97:
                dz = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
                diffuse = max(0.0, dx * light[0] + dy * light[1] + dz * light[2])
                level = 0.15 + 0.85 * diffuse
                colour = BALL[min(len(BALL) - 1, int(level * (len(BALL) - 1) + 0.5))]
                if diffuse > 0.97:
                    colour = BALL[-1]
            elif py >= horizon:
                # Floor tiles shrink towards the horizon.
                depth = (size - horizon) / (py - horizon + 0.8)
                u = (px - cx) * depth / size * 3.0
                v = depth * 1.5
                light_tile = (math.floor(u) + math.floor(v)) % 2 == 0
                colour = TILE_LIGHT if light_tile else TILE_DARK
                sx, sy = (px - cx) / (radius * 1.1), (py - (cy + radius * 0.95)) / (radius * 0.3)
                if sx * sx + sy * sy <= 1.0:
                    colour = SHADOW
            else:
                colour = SKY
            assert colour in colours
            line.append(colour + (255,))
        pixels.append(line)
    return pixels


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


def main():
    out = os.path.join(HERE, "icons")
    os.makedirs(out, exist_ok=True)
    for name, drawing in (("cut", CUT), ("copy", COPY), ("paste", PASTE), ("about", ABOUT),
                          ("close", CLOSE)):
        write_png(os.path.join(out, name + ".png"), grid_pixels(drawing))
    for size in (16, 32):
        write_png(os.path.join(out, "vemblo-%d.png" % size), ball_pixels(size))


if __name__ == "__main__":
    main()
