#!/usr/bin/env python3
"""Draws the application's icons and writes them as PNG files beside this script.

The toolbar images are 16 by 16 pixel art drawn here as character grids; the application
icon, at 16, 32, 48, 64, 128 and 256 pixels, is a shaded ball over a tiled floor under a pale
sky, and the same picture is written as a scalable SVG for launchers. Each image uses at most
16 colours. Run it after changing a drawing and commit the files it writes: the build takes
them from icons/ and does not run this script.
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


# The application icon's sizes: 16 and 32 for the window, the rest for launchers.
ICON_SIZES = (16, 32, 48, 64, 128, 256)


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


def hex_colour(colour):
    return "#%02x%02x%02x" % colour


def ball_svg(size=256):
    """The application icon as vector shapes: the geometry of ball_pixels, the same colours."""
    horizon = 0.62 * size
    cx, cy, radius = 0.5 * size, 0.46 * size, 0.36 * size
    vanish = horizon - 0.8  # where the floor's depth would be infinite
    light = (-0.55, -0.6, 0.58)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)

    def floor_point(u, v):
        depth = v / 1.5
        return (cx + u * size / (3.0 * depth), vanish + (size - horizon) / depth)

    def number(value):
        return ("%.2f" % value).rstrip("0").rstrip(".")

    # Dark tiles over a light floor, as far towards the horizon as they stay visible.
    tiles = []
    nearest = 1.5 * (size - horizon) / (size - vanish)
    for v in range(max(1, int(math.floor(nearest))), 24):
        # At depth d the picture's edges are at u = ±1.5 d, and d is at most (v + 1) / 1.5.
        reach = v + 2
        for u in range(-reach, reach):
            if (u + v) % 2 == 0:
                continue
            corners = [floor_point(u, v), floor_point(u + 1, v), floor_point(u + 1, v + 1),
                       floor_point(u, v + 1)]
            tiles.append("M" + " L".join("%s %s" % (number(x), number(y)) for x, y in corners)
                         + " Z")
    # The ball's bands: stepped stops, as the raster icon snaps its shading to the palette.
    stops = []
    n = len(BALL)
    for i, colour in enumerate(reversed(BALL)):
        start, end = i / n, (i + 1) / n
        for offset in (start, end):
            stops.append('<stop offset="%s" stop-color="%s"/>'
                         % (number(offset * 100) + "%", hex_colour(colour)))
    ball_r = radius * math.sqrt(0.97)
    focus = (cx + light[0] * ball_r * 0.9, cy + light[1] * ball_r * 0.9)
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (size, size, size, size),
        "<title>Vemblo</title>",
        "<defs>",
        '<clipPath id="floor"><rect x="0" y="%s" width="%d" height="%s"/></clipPath>'
        % (number(horizon), size, number(size - horizon)),
        '<radialGradient id="ball" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s" '
        'fx="%s" fy="%s">' % (number(focus[0]), number(focus[1]), number(ball_r * 1.9),
                              number(focus[0]), number(focus[1])),
    ] + stops + [
        "</radialGradient>",
        "</defs>",
        '<rect width="%d" height="%d" fill="%s"/>' % (size, size, hex_colour(SKY)),
        '<g clip-path="url(#floor)">',
        '<rect x="0" y="%s" width="%d" height="%s" fill="%s"/>'
        % (number(horizon), size, number(size - horizon), hex_colour(TILE_LIGHT)),
        '<path fill="%s" d="%s"/>' % (hex_colour(TILE_DARK), " ".join(tiles)),
        '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>'
        % (number(cx), number(cy + radius * 0.95), number(radius * 1.1), number(radius * 0.3),
           hex_colour(SHADOW)),
        "</g>",
        '<circle cx="%s" cy="%s" r="%s" fill="url(#ball)"/>'
        % (number(cx), number(cy), number(ball_r)),
        "</svg>",
    ]
    return "\n".join(lines) + "\n"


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
    for size in ICON_SIZES:
        write_png(os.path.join(out, "vemblo-%d.png" % size), ball_pixels(size))
    with open(os.path.join(out, "vemblo.svg"), "w", encoding="ascii") as svg:
        svg.write(ball_svg())


if __name__ == "__main__":
    main()
