#!/usr/bin/env python3
"""Vemblo's render time over Embree's build plus trace of the same rays, on random sphere fields.

For each sphere count it writes the field of bench/povray/compare-field.py (same seed, 800 by
1280) and, in rounds that alternate the programs, times `vemblo-render --stats` (its wall time:
the hierarchy's build, the trace, full shading and the encoding of the bands) and
`vemblo_embree_field` (Embree's build and its trace of the same ray tree, without shading), on
one thread and on all cores. It prints the medians, their ratio (below 1: Vemblo is faster) and
both programs' ray counts, which should agree to within a few per cent (Embree's spheres are
single precision).

    bench/embree/compare.py [--build build] [--counts 1000,100000,1000000] [--runs 5]

Embree is needed for this benchmark only: apt-get install libembree-dev, then build the
default preset again, which then makes build/bench/vemblo_embree_field.
"""

import argparse
import importlib.util
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load_field_writer():
    path = os.path.join(HERE, "..", "povray", "compare-field.py")
    loader = importlib.util.spec_from_file_location("compare_field", path)
    module = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(module)
    return module


def number(pattern, text, what):
    match = re.search(pattern, text)
    if not match:
        sys.exit("no %s in:\n%s" % (what, text))
    return match.group(1)


def run_vemblo(vemblo, scene, threads, work):
    result = subprocess.run([vemblo, "--stats", "-q", "-j", str(threads), scene, "-o",
                             os.path.join(work, "vemblo.ppm")], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("vemblo-render failed:\n" + result.stderr)
    seconds = float(number(r"wall time: ([0-9.]+) s", result.stderr, "wall time"))
    rays = int(number(r"rays traced: (\d+)", result.stderr, "ray count"))
    return seconds, rays


def run_embree(embree, scene, threads):
    result = subprocess.run([embree, scene, str(threads)], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("vemblo_embree_field failed:\n" + result.stderr)
    build = float(number(r"build: ([0-9.]+) s", result.stdout, "build time"))
    trace = float(number(r"trace: ([0-9.]+) s", result.stdout, "trace time"))
    rays = int(number(r"rays traced: (\d+)", result.stdout, "ray count"))
    return build + trace, rays


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"),
                        help="the build folder (default: build)")
    parser.add_argument("--counts", default="1000,100000,1000000")
    parser.add_argument("--runs", type=int, default=5, help="rounds (default 5); medians count")
    args = parser.parse_args()

    vemblo = os.path.abspath(os.path.join(args.build, "vemblo-render"))
    embree = os.path.abspath(os.path.join(args.build, "bench", "vemblo_embree_field"))
    for program in (vemblo, embree):
        if not os.access(program, os.X_OK):
            sys.exit("%s: not built (see this script's --help)" % program)
    writer = load_field_writer()
    cores = os.cpu_count()
    rows = []
    with tempfile.TemporaryDirectory(prefix="vemblo-embree-") as work:
        for count in (int(c) for c in args.counts.split(",")):
            scene = os.path.join(work, "field-%d.vsc" % count)
            with open(scene, "w") as out:
                out.write(writer.vemblo_scene(count, "view"))
            for threads in (1, cores):
                ours, theirs = [], []
                for _ in range(args.runs):
                    ours.append(run_vemblo(vemblo, scene, threads, work))
                    theirs.append(run_embree(embree, scene, threads))
                ours_time = statistics.median(r[0] for r in ours)
                theirs_time = statistics.median(r[0] for r in theirs)
                rows.append((count, threads, ours_time, theirs_time, ours[0][1], theirs[0][1]))
                print("%8d spheres, %2d threads: Vemblo %.3f s, Embree %.3f s, ratio %.2f "
                      "(rays %d and %d)" % (count, threads, ours_time, theirs_time,
                                            ours_time / theirs_time, ours[0][1], theirs[0][1]),
                      flush=True)
    print("\nratio of Vemblo's render to Embree's build plus trace (medians of %d rounds)"
          % args.runs)
    for count, threads, ours_time, theirs_time, _, _ in rows:
        print("%8d spheres  %2d threads  %.2f" % (count, threads, ours_time / theirs_time))


if __name__ == "__main__":
    main()
