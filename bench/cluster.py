#!/usr/bin/env python3
"""vemblo-render shared between processes on this machine, beside one process on all cores: MPI
ranks (mpirun) and job-array parts (--part, then --join), the same picture each way.

Open MPI is run with the options that suit one machine (shared memory only, no probes for
network fabrics); one rank is run with its defaults too, and mpirun with a rank that does
nothing, for what Open MPI's own start and end cost.

Each round runs every way once, in an order that turns from round to round, so that a shared
machine's drift falls alike on all of them; the medians of the rounds are printed, with the
bytes the ranks sent to rank 0, the parts' sizes and the user CPU time of each way. Every file
is checked against the single process's, byte for byte. Without a scene it draws the built-in
one, and then the dragon at 2560 x 1600 when scripts/fetch-models.sh has cached its model.
"""

import argparse
import filecmp
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vemblo", default="build/vemblo-render",
                        help="the vemblo-render to run (default: build/vemblo-render)")
    parser.add_argument("--mpirun", default="mpirun")
    parser.add_argument("--scale", type=int, default=16, help="--scale (default 16)")
    parser.add_argument("--samples", type=int, default=4, help="--samples (default 4)")
    parser.add_argument("--cores", type=int, default=os.cpu_count(),
                        help="cores to use in all (default: all)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds (default 5)")
    parser.add_argument("scene", nargs="?", help="scene file (default: the built-in scene)")
    args = parser.parse_args()
    if args.scene:
        pictures = [(args.scene, ["--scale", str(args.scale), "--samples", str(args.samples),
                                  args.scene])]
    else:
        pictures = [("the built-in scene",
                     ["--scale", str(args.scale), "--samples", str(args.samples)])]
    with tempfile.TemporaryDirectory(prefix="vemblo-cluster-") as scratch:
        if not args.scene:
            dragon = dragon_scene(scratch)
            if dragon:
                pictures.append(("the dragon", ["--scale", "2", "--samples", "1", dragon]))
            else:
                print("(the dragon left out: its model is not cached; scripts/fetch-models.sh)")
        for label, picture in pictures:
            bench(args, label, picture, scratch)


def dragon_scene(scratch):
    """scenes/dragon.vsc naming the cached model by its full path; None when not cached."""
    here = os.path.dirname(os.path.abspath(__file__))
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                         "vemblo", "models")
    name = "models/stanford-dragon/models/dragon_vrip.ply.gz"
    model = os.path.join(cache, name[len("models/"):])
    if not os.path.isfile(model):
        return None
    with open(os.path.join(here, "..", "scenes", "dragon.vsc")) as source:
        text = source.read()
    path = os.path.join(scratch, "dragon.vsc")
    with open(path, "w") as scene:
        scene.write(text.replace('"%s"' % name, '"%s"' % model))
    return path


def user_time():
    """The user CPU time of this script's waited-for children so far (mpirun's ranks too)."""
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime


def bench(args, label, picture, scratch):
    # Shared memory and loopback only; the fabrics' probes (UCX, OFI) alone take a few tenths
    # of a second of MPI's start on a machine without them.
    # Without them (Open MPI's defaults, the cores left to the ranks) for comparison, once.
    defaults = [args.mpirun, "--oversubscribe", "--allow-run-as-root", "--bind-to", "none"]
    mpirun = defaults + ["--mca", "plm", "isolated", "--mca", "btl", "self,vader",
                         "--mca", "pml", "ob1", "--mca", "mtl", "^ofi", "--mca", "osc", "^ucx"]
    # (ranks or parts, threads each)
    splits = [(1, args.cores), (3, args.cores // 3), (5, args.cores // 5)]

    reference = os.path.join(scratch, "single.png")

    def run(command, **kwargs):
        result = subprocess.run(command, capture_output=True, text=True, **kwargs)
        if result.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(command), result.stderr))
        return result

    def single():
        run([args.vemblo, "-q", "-j", str(args.cores), "-o", reference] + picture)
        return {}

    def mpi(ranks, threads, launcher=mpirun):
        def go():
            output = os.path.join(scratch, "mpi.png")
            result = run(launcher + ["-n", str(ranks), args.vemblo, "-q", "--stats", "-j",
                                   str(threads), "-o", output] + picture)
            gathered = re.search(r"gathered from the other ranks: (\d+) bytes in (\d+)",
                                 result.stderr)
            inside = re.search(r"wall time: ([0-9.]+) s", result.stderr)
            check(output)
            return {"bytes": int(gathered.group(1)), "messages": int(gathered.group(2)),
                    "render": float(inside.group(1))}
        return go

    def parts(count, threads):
        def go():
            names = [os.path.join(scratch, "part-%d.vpart" % k) for k in range(count)]
            tasks = [subprocess.Popen([args.vemblo, "-q", "-j", str(threads), "--part",
                                       "%d/%d" % (k, count), "-o", names[k]] + picture)
                     for k in range(count)]
            if any(task.wait() != 0 for task in tasks):
                sys.exit("a part failed")
            output = os.path.join(scratch, "joined.png")
            run([args.vemblo, "--join", "-o", output] + names)
            check(output)
            return {"bytes": sum(os.path.getsize(name) for name in names)}
        return go

    def check(output):
        if not filecmp.cmp(reference, output, shallow=False):
            sys.exit("%s differs from the single process's file" % output)

    ways = [("1 process x %d threads" % args.cores, single)]
    for ranks, threads in splits:
        ways.append(("mpirun %d ranks x %d threads" % (ranks, threads), mpi(ranks, threads)))
    ways.append(("mpirun 1 rank, Open MPI's defaults", mpi(1, args.cores, defaults)))

    def idle():
        # Open MPI's own start and end, with the options above: a rank that does nothing.
        run(mpirun + ["-n", "1", "true"])
        return {}
    ways.append(("mpirun 1 rank of true", idle))
    for count, threads in splits:
        ways.append(("%d parts x %d threads + join" % (count, threads), parts(count, threads)))

    single()  # the reference file, and a warm start
    times = {name: [] for name, _ in ways}
    renders = {name: [] for name, _ in ways}
    users = {name: [] for name, _ in ways}
    figures = {}
    for round_index in range(args.rounds):
        turn = round_index % len(ways)
        for name, way in ways[turn:] + ways[:turn]:
            start = time.perf_counter()
            cpu = user_time()
            figures[name] = way()
            times[name].append(time.perf_counter() - start)
            users[name].append(user_time() - cpu)
            if "render" in figures[name]:
                renders[name].append(figures[name]["render"])

    base = statistics.median(times[ways[0][0]])
    print("%s %s, %d rounds, medians (the machine is shared; load average %.1f):"
          % (label, " ".join(a for a in picture if not a.endswith(".vsc")), args.rounds,
             os.getloadavg()[0]))
    for name, _ in ways:
        median = statistics.median(times[name])
        extra = ""
        if "messages" in figures[name]:
            # The render's own time, from MPI's start to the file: mpirun's launch apart.
            extra = ", render %.3f s, %d bytes gathered in %d messages" % (
                statistics.median(renders[name]), figures[name]["bytes"],
                figures[name]["messages"])
        elif "bytes" in figures[name]:
            extra = ", parts %d bytes in all" % figures[name]["bytes"]
        print("  %-32s %7.3f s  (%5.1f %% of one process; range %.3f-%.3f), user %.2f s%s"
              % (name, median, 100 * median / base, min(times[name]), max(times[name]),
                 statistics.median(users[name]), extra))


if __name__ == "__main__":
    main()
