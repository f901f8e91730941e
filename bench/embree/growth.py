#!/usr/bin/env python3
"""How vemblo-render's time and peak memory grow with the field, from a thousand spheres on.

For each sphere count it writes the field of bench/povray/compare-field.py (same seed, same
layout, 800 by 1280) line by line, so that ten million spheres (a text of about 1.7 GB) need no
more memory here than one, and renders it with `/usr/bin/time -v vemblo-render --stats` in
rounds that alternate the fields. It prints, for each count, the median wall time of the whole
run and of the render, the peak resident memory (in all and a sphere), and the growth of the
render time from the smallest field.

    bench/embree/growth.py [--build build] [--counts 1000,100000,1000000,10000000] [--runs 3]
                           [--threads N] [--pipe] [--keep DIR]

With --pipe the scene goes through a pipe, which the reader takes as it arrives instead of
holding the whole text: the peak then shows what the scene itself costs.
"""

import argparse
import importlib.util
import os
import re
import statistics
import subprocess
import sys
import random
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load_field_writer():
    path = os.path.join(HERE, "..", "povray", "compare-field.py")
    loader = importlib.util.spec_from_file_location("compare_field", path)
    module = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(module)
    return module


def write_field(writer, count, path):
    """The field writer.vemblo_scene(count, "view") writes, the spheres drawn and written one by
    one (the same draws in the same order as its make_field)."""
    header = [line for line in writer.vemblo_scene(1, "view").splitlines()[1:]
              if not line.startswith("sphere ")]
    with open(path, "w") as out:
        # The header's camera and light depend on the field's side, which "view" keeps fixed.
        out.write("// %d random spheres, written by bench/povray/compare-field.py (seed %d)\n"
                  % (count, writer.SEED))
        out.write("\n".join(header) + "\n")
        rng = random.Random(writer.SEED + count)
        growth = (count / 1000.0) ** (1.0 / 3.0)
        side = 120.0
        size = 1.0 / growth
        material = " ".join("%s %s" % (k, writer.fmt(v)) for k, v in writer.SPHERE.items())
        fmt = writer.fmt
        lines = []
        for _ in range(count):
            radius = round(rng.uniform(1.0, 4.0) * size, 4)
            x = round(rng.uniform(-side, side), 3)
            z = round(rng.uniform(0.0, 2.0 * side), 3)
            y = round(rng.uniform(writer.FLOOR_Y - 0.6 * side - radius, writer.FLOOR_Y - radius), 3)
            colour = tuple(rng.randrange(40, 256) for _ in range(3))
            lines.append("sphere { centre %s %s %s  radius %s  colour %d %d %d  %s }\n" % (
                fmt(x), fmt(y), fmt(z), fmt(radius), *colour, material))
            if len(lines) == 10000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))


def number(pattern, text, what):
    match = re.search(pattern, text)
    if not match:
        sys.exit("no %s in:\n%s" % (what, text))
    return match.group(1)


def run(vemblo, scene, threads, pipe, picture):
    command = ["/usr/bin/time", "-v", vemblo, "--stats", "-q", "-j", str(threads),
               "-" if pipe else scene, "-o", picture]
    if pipe:
        with open(scene, "rb") as text:
            feeder = subprocess.Popen(["cat"], stdin=text, stdout=subprocess.PIPE)
            result = subprocess.run(command, stdin=feeder.stdout, capture_output=True, text=True)
            feeder.stdout.close()
            feeder.wait()
    else:
        result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("vemblo-render failed:\n" + result.stderr)
    render = float(number(r"wall time: ([0-9.]+) s", result.stderr, "wall time"))
    elapsed = number(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([0-9:.]+)",
                     result.stderr, "elapsed time")
    whole = 0.0
    for part in elapsed.split(":"):
        whole = whole * 60.0 + float(part)
    peak = int(number(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr, "peak"))
    return whole, render, peak * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"),
                        help="the build folder (default: build)")
    parser.add_argument("--counts", default="1000,100000,1000000,10000000")
    parser.add_argument("--runs", type=int, default=3, help="rounds (default 3); medians count")
    parser.add_argument("--threads", type=int, default=os.cpu_count(),
                        help="render threads (default: all cores)")
    parser.add_argument("--pipe", action="store_true",
                        help="give the scene through a pipe, so that its text is not held whole")
    parser.add_argument("--keep", metavar="DIR", help="write the fields to DIR and keep them")
    args = parser.parse_args()

    vemblo = os.path.abspath(os.path.join(args.build, "vemblo-render"))
    if not os.access(vemblo, os.X_OK):
        sys.exit("%s: not built" % vemblo)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time not found (apt-get install time)")
    writer = load_field_writer()
    counts = [int(c) for c in args.counts.split(",")]
    with tempfile.TemporaryDirectory(prefix="vemblo-growth-") as work:
        folder = args.keep or work
        os.makedirs(folder, exist_ok=True)
        scenes = {}
        for count in counts:
            scenes[count] = os.path.join(folder, "field-%d.vsc" % count)
            if not os.path.exists(scenes[count]):
                write_field(writer, count, scenes[count])
        results = {count: [] for count in counts}
        for _ in range(args.runs):
            for count in counts:
                results[count].append(run(vemblo, scenes[count], args.threads, args.pipe,
                                          os.path.join(work, "field.ppm")))
    print("%d threads, scene %s, medians of %d rounds" % (
        args.threads, "through a pipe" if args.pipe else "read from its file", args.runs))
    base = None
    for count in counts:
        whole = statistics.median(r[0] for r in results[count])
        render = statistics.median(r[1] for r in results[count])
        peak = max(r[2] for r in results[count])
        base = base or render
        print("%9d spheres: run %7.3f s, render %7.3f s (%5.2f times the first), peak %7.1f MB "
              "(%6.1f bytes a sphere)" % (count, whole, render, render / base, peak / 1e6,
                                          peak / count), flush=True)


if __name__ == "__main__":
    main()
