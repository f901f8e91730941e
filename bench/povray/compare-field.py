#!/usr/bin/env python3
"""Draws the same random field of spheres with vemblo-render and with POV-Ray, side by side.

For each sphere count it writes the field (fixed seed) as a Vemblo scene and as the equivalent
POV-Ray scene, renders both at 800 by 1280 on all cores, in several rounds of every field and
both programs, and prints the least wall and CPU time of each, their ratios, and the peak
memory. POV-Ray is needed for this benchmark only (apt-get install povray); without it only
Vemblo's figures are printed.

    bench/povray/compare-field.py [--vemblo build/vemblo-render] [--counts 1000,10000,100000]
                            [--runs 5] [--threads N] [--layout view|density]
                            [--format png|ppm] [--keep DIR]

The scenes: one white light, a mirror floor, and balls of random size and colour with a Phong
highlight and a mirror term. Vemblo's y axis points down and POV-Ray's up, so POV-Ray gets
every y negated; Vemblo's camera vectors become POV-Ray's direction, right and up for the same
view. Both trace reflections up to 16 deep; POV-Ray also tests shadows in reflections, which
Vemblo's shading leaves out.
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SEED = 20261222
WIDTH = 800
HEIGHT = 1280
FLOOR_Y = 50.0  # the floor y = 50; Vemblo's y grows downwards
BACKGROUND = (175, 200, 255)
# Vemblo's camera: the view direction is offset so that the picture is centred on CENTRE
# (its rows centre on half the width and its columns on half the height of the picture).
CENTRE = (0.0, 0.3, 1.0)
VERTICAL = (0.0, 0.625, 0.0)
HORIZONTAL = (1.0, 0.0, 0.0)
SPHERE = dict(ambient=0.2, diffuse=0.7, diffuse_exponent=1, specular=0.6, specular_exponent=40,
              reflectance=0.3)
FLOOR = dict(ambient=0.2, diffuse=0.8, diffuse_exponent=1, specular=0.0, specular_exponent=1,
             reflectance=0.4)
FLOOR_COLOUR = (150, 175, 150)


def fmt(x):
    """A number both languages read the same way."""
    return repr(float(x)) if x != int(x) else str(int(x))


def make_field(count, layout):
    """The spheres (x, y, z, radius, colour) of the field, the eye and the light.

    "view": the field fills the same space whatever the count, and the balls shrink with the
    cube root of the count, so every picture shows a field alike. "density": the balls keep
    their size and the field grows with the cube root of the count, the camera backing away."""
    rng = random.Random(SEED + count)
    growth = (count / 1000.0) ** (1.0 / 3.0)
    side = 120.0 * growth if layout == "density" else 120.0
    size = 1.0 if layout == "density" else 1.0 / growth
    spheres = []
    for _ in range(count):
        radius = round(rng.uniform(1.0, 4.0) * size, 4)
        x = round(rng.uniform(-side, side), 3)
        z = round(rng.uniform(0.0, 2.0 * side), 3)
        y = round(rng.uniform(FLOOR_Y - 0.6 * side - radius, FLOOR_Y - radius), 3)
        colour = tuple(rng.randrange(40, 256) for _ in range(3))
        spheres.append((x, y, z, radius, colour))
    eye = (0.0, round(FLOOR_Y - 0.9 * side, 3), round(-1.6 * side, 3))
    light = (round(-0.8 * side, 3), round(FLOOR_Y - 3.0 * side, 3), round(-side, 3))
    return spheres, eye, light


def view_offsets():
    """Where the middle of the picture falls in Vemblo's camera units (row and column)."""
    v = ((HEIGHT - 1) / 2.0 - WIDTH / 2.0) / WIDTH
    w = ((WIDTH - 1) / 2.0 - HEIGHT / 2.0) / HEIGHT
    return v, w


def vemblo_scene(count, layout):
    spheres, eye, light = make_field(count, layout)
    v, w = view_offsets()
    direction = [CENTRE[i] - v * VERTICAL[i] - w * HORIZONTAL[i] for i in range(3)]
    out = ["// %d random spheres, written by bench/povray/compare-field.py (seed %d)" % (count, SEED)]
    out.append("picture { width %d height %d background %d %d %d }" % ((WIDTH, HEIGHT) + BACKGROUND))
    out.append("camera { direction %s  eye %s  horizontal %s  vertical %s }" % tuple(
        " ".join(fmt(c) for c in vec) for vec in (direction, eye, HORIZONTAL, VERTICAL)))
    out.append("light { position %s  colour 255 255 255 }" % " ".join(fmt(c) for c in light))

    def material(m):
        return " ".join("%s %s" % (k, fmt(val)) for k, val in m.items())

    out.append("plane { equation 0 1 0 %s  colour %d %d %d  %s }" % (
        fmt(-FLOOR_Y), *FLOOR_COLOUR, material(FLOOR)))
    for x, y, z, radius, colour in spheres:
        out.append("sphere { centre %s %s %s  radius %s  colour %d %d %d  %s }" % (
            fmt(x), fmt(y), fmt(z), fmt(radius), *colour, material(SPHERE)))
    return "\n".join(out) + "\n"


def pov_scene(count, layout):
    spheres, eye, light = make_field(count, layout)
    # The ray through the middle of the picture, and the whole picture's width and height in
    # the same units as Vemblo's (its steps are per pixel of the height and the width).
    right = [HORIZONTAL[i] * WIDTH / HEIGHT for i in range(3)]
    up = [VERTICAL[i] * HEIGHT / WIDTH for i in range(3)]

    def vec(v, flip=True):
        return "<%s, %s, %s>" % (fmt(v[0]), fmt(-v[1] if flip else v[1]), fmt(v[2]))

    def finish(m):
        return ("finish { ambient %s diffuse %s brilliance %s phong %s phong_size %s "
                "reflection %s }" % (fmt(m["ambient"]), fmt(m["diffuse"]),
                                     fmt(m["diffuse_exponent"]), fmt(m["specular"]),
                                     fmt(m["specular_exponent"]), fmt(m["reflectance"])))

    def rgb(c):
        return "rgb <%s, %s, %s>" % tuple(fmt(round(x / 255.0, 6)) for x in c)

    out = ["// %d random spheres, written by bench/povray/compare-field.py (seed %d)" % (count, SEED)]
    out.append("#version 3.7;")
    out.append("global_settings { assumed_gamma 1.0 max_trace_level 16 }")
    out.append("background { color %s }" % rgb(BACKGROUND))
    # Vemblo's up (growing y) runs down the picture; POV-Ray's runs up it, so up stays +y.
    out.append("camera { perspective location %s direction %s right %s up %s }" % (
        vec(eye), vec(CENTRE), vec(right, flip=False), vec(up, flip=False)))
    out.append("light_source { %s color rgb <1, 1, 1> }" % vec(light))
    out.append("plane { y, %s pigment { color %s } %s }" % (
        fmt(-FLOOR_Y), rgb(FLOOR_COLOUR), finish(FLOOR)))
    sphere_finish = finish(SPHERE)
    out.append("#declare F = %s;" % sphere_finish)
    for x, y, z, radius, colour in spheres:
        out.append("sphere { <%s, %s, %s>, %s pigment { color %s } finish { F } }" % (
            fmt(x), fmt(-y), fmt(z), fmt(radius), rgb(colour)))
    return "\n".join(out) + "\n"


def run(command, cwd):
    """Runs `command` under /usr/bin/time -v; returns (wall s, CPU s, peak kB, stderr)."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=cwd, capture_output=True,
                            text=True)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s failed (exit %d):\n%s" % (command[0], result.returncode, result.stderr))
    err = result.stderr

    def field(name):
        match = re.search(re.escape(name) + r":\s*([0-9.]+)", err)
        if not match:
            sys.exit("no '%s' in the output of /usr/bin/time -v" % name)
        return float(match.group(1))

    cpu = field("User time (seconds)") + field("System time (seconds)")
    return wall, cpu, int(field("Maximum resident set size (kbytes)")), err


def least(results):
    """Of several runs' results, the least wall time, the least CPU time (each the run least
    disturbed by whatever else the machine is doing) and the greatest peak memory."""
    return (min(r[0] for r in results), min(r[1] for r in results), max(r[2] for r in results))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vemblo", default=os.path.join(here, "..", "..", "build", "vemblo-render"),
                        help="the vemblo-render to run (default: build/vemblo-render)")
    parser.add_argument("--counts", default="1000,10000,100000",
                        help="sphere counts, comma separated (default: 1000,10000,100000)")
    parser.add_argument("--runs", type=int, default=5,
                        help="rounds (default 5), each running every field with both "
                        "programs; the least times count")
    parser.add_argument("--threads", type=int, default=os.cpu_count(),
                        help="threads for both (default: all cores)")
    parser.add_argument("--layout", choices=("view", "density"), default="view",
                        help="view: the same field of smaller balls as the count grows (the "
                        "default); density: a larger field of the same balls")
    parser.add_argument("--format", choices=("png", "ppm"), default="png",
                        help="the pictures both write (default png)")
    parser.add_argument("--keep", metavar="DIR", help="write the scenes and pictures to DIR")
    args = parser.parse_args()

    vemblo = os.path.abspath(args.vemblo)
    if not os.access(vemblo, os.X_OK):
        sys.exit("%s: not an executable; build it first (cmake --build --preset default)" %
                 vemblo)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time not found: apt-get install time")
    povray = shutil.which("povray")
    if povray is None:
        print("povray not found (apt-get install povray): Vemblo's figures only\n")
    counts = [int(c) for c in args.counts.split(",")]

    work = args.keep or tempfile.mkdtemp(prefix="vemblo-bench-")
    os.makedirs(work, exist_ok=True)
    print("%d by %d pixels (%s), %d threads, least times of %d runs, layout '%s'; files in %s\n"
          % (WIDTH, HEIGHT, args.format, args.threads, args.runs, args.layout, work))
    header = "%8s  %-7s %8s %8s %9s %10s" % ("spheres", "program", "wall s", "CPU s", "peak MB",
                                              "render s")
    print(header)
    print("-" * len(header))
    names = {}
    for count in counts:
        names[count] = name = "field-%s-%d" % (args.layout, count)
        with open(os.path.join(work, name + ".vsc"), "w") as f:
            f.write(vemblo_scene(count, args.layout))
        with open(os.path.join(work, name + ".pov"), "w") as f:
            f.write(pov_scene(count, args.layout))

    # Round by round, every field and both programs in each: the speed of a shared machine
    # drifts from minute to minute, and this way the drift falls alike on all that is compared.
    vemblo_runs = {count: [] for count in counts}
    povray_runs = {count: [] for count in counts}
    for _ in range(args.runs):
        for count in counts:
            name = names[count]
            vemblo_runs[count].append(run(
                [vemblo, "--stats", "-q", "-j", str(args.threads), "-o",
                 name + "-vemblo." + args.format, name + ".vsc"], work))
            if povray is not None:
                povray_runs[count].append(run(
                    [povray, "+I" + name + ".pov", "+O" + name + "-povray." + args.format,
                     "+FN" if args.format == "png" else "+FP", "+W%d" % WIDTH,
                     "+H%d" % HEIGHT, "-D", "-P", "+WT%d" % args.threads, "-GA"], work))

    renders = {}
    render_runs = {}
    for count in counts:
        v_wall, v_cpu, v_rss = least(vemblo_runs[count])
        times = [re.search(r"wall time: ([0-9.]+) s", r[3]) for r in vemblo_runs[count]]
        render_runs[count] = [float(m.group(1)) if m else float("nan") for m in times]
        renders[count] = min(render_runs[count])
        print("%8d  %-7s %8.3f %8.3f %9.1f %10.3f" % (count, "vemblo", v_wall, v_cpu,
                                                     v_rss / 1024.0, renders[count]))
        if povray is None:
            continue
        p_wall, p_cpu, p_rss = least(povray_runs[count])
        print("%8d  %-7s %8.3f %8.3f %9.1f" % (count, "povray", p_wall, p_cpu, p_rss / 1024.0))
        print("%8s  %-7s %8.3f %8.3f %9.2f   (Vemblo / POV-Ray; goals 0.5, 0.333, < 1)" %
              ("", "ratio", v_wall / p_wall, v_cpu / p_cpu, v_rss / p_rss))
    if len(counts) > 1:
        first, last = counts[0], counts[-1]
        print("\nVemblo's render time from %d to %d spheres: %.2f times (goal: at most 3)" %
              (first, last, renders[last] / renders[first]))
        # The same within each round, whose runs are minutes apart at most: how much of the
        # figure above is the machine's drift.
        rounds = sorted(b / a for a, b in zip(render_runs[first], render_runs[last]))
        print("the same within each round: median %.2f, from %.2f to %.2f" %
              (statistics.median(rounds), rounds[0], rounds[-1]))


if __name__ == "__main__":
    main()
