#!/usr/bin/env python3
"""Writes scenes/field.vsc: a thousand balls of random size, colour and shine on a tiled floor.

The layout comes from a fixed seed, so the file is the same on every run:
    scripts/make-field.py > scenes/field.vsc
"""

import random

COUNT = 1000
SEED = 1009
FLOOR_Y = 50  # the floor plane y = 50; y grows downwards, so balls rest at y = 50 - radius


def main():
    rng = random.Random(SEED)
    print("// A field of a thousand balls on a tiled floor, made by scripts/make-field.py")
    print("// (seed %d); run it again to make this file anew." % SEED)
    print("picture { width 200  height 320  background 175 200 255 }")
    print("camera {")
    print("    direction 0.1875 0.08 1  eye 0 -110 -300")
    print("    horizontal 1 0 0  vertical 0 0.625 0")
    print("}")
    print("light { position -400 -600 -200  colour 255 255 255 }")
    print("plane {")
    print("    equation 0 1 0 -%d  tiles" % FLOOR_Y)
    print("    colour 150 175 150")
    print("    ambient 0.3  diffuse 0.7  diffuse_exponent 20  specular 0.9"
          "  specular_exponent 100  reflectance 0.4")
    print("}")
    for _ in range(COUNT):
        radius = rng.randint(4, 16)
        x = rng.randint(-600, 600)
        z = rng.randint(-100, 2400)
        colour = " ".join(str(rng.randint(30, 255)) for _ in range(3))
        reflectance = rng.choice(("0", "0.1", "0.25", "0.5"))
        print("sphere { centre %d %d %d  radius %d  colour %s  ambient 0.3  diffuse 0.7"
              "  diffuse_exponent 2  specular 0.9  specular_exponent 50  reflectance %s }"
              % (x, FLOOR_Y - radius, z, radius, colour, reflectance))


if __name__ == "__main__":
    main()
