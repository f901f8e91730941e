#!/usr/bin/env python3
"""How well vemblo-render uses every core: whole runs on all cores against as many single-thread
runs at once, each drawing the same picture.

Each round runs the single-thread runs together, then as many all-core runs one after another,
so that the machine's drift falls alike on both; the medians of the rounds are compared.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vemblo", default="build/vemblo-render",
                        help="the vemblo-render to run (default: build/vemblo-render)")
    parser.add_argument("--scale", type=int, default=8, help="--scale of the picture (default 8)")
    parser.add_argument("--cores", type=int, default=os.cpu_count(),
                        help="runs at once, and threads of an all-core run (default: all cores)")
    parser.add_argument("--rounds", type=int, default=7, help="rounds (default 7)")
    parser.add_argument("scene", nargs="?", help="scene file (default: the built-in scene)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vemblo-scaling-") as scratch:
        def command(threads, index):
            output = os.path.join(scratch, f"picture-{index}.png")
            line = [args.vemblo, "-q", "-j", str(threads), "--scale", str(args.scale),
                    "-o", output]
            return line + ([args.scene] if args.scene else [])

        def timed(commands):
            start = time.perf_counter()
            runs = [subprocess.Popen(c) for c in commands]
            if any(run.wait() != 0 for run in runs):
                sys.exit("vemblo-render failed")
            return time.perf_counter() - start

        together = []
        in_turn = []
        for _ in range(args.rounds):
            together.append(timed([command(1, i) for i in range(args.cores)]))
            in_turn.append(sum(timed([command(args.cores, 0)]) for _ in range(args.cores)))

    singles = statistics.median(together)
    all_cores = statistics.median(in_turn)
    print(f"{args.cores} single-thread runs at once: {singles:.3f} s (median of {args.rounds}; "
          f"range {min(together):.3f}-{max(together):.3f})")
    print(f"{args.cores} all-core runs in turn:     {all_cores:.3f} s (median of {args.rounds}; "
          f"range {min(in_turn):.3f}-{max(in_turn):.3f}); one run {all_cores / args.cores * 1e3:.1f} ms")
    print(f"all-core runs reach {singles / all_cores:.0%} of the single-thread runs' throughput "
          f"(goal: at least 80 %)")


if __name__ == "__main__":
    main()
