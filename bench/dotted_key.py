#!/usr/bin/env python3
"""Long dotted key benchmark. A file's top level holds a member whose name is
a key of N dot-separated parts (a.a.a...) beside 400 nested maps named a, each
with twenty members more. Looking that key up walks the maps and, at each,
tries every leading part of the rest of the key, so its time must grow
linearly with N. Runs the completion request for --scopes (which looks up
every top-level name) and an environment run with the key as --scopes, at N
and 2N parts, alternately as whole processes, and prints for each the median
wall time and the median processor time (user plus system, which other work
on a shared machine disturbs less) and the ratios 2N / N, which should stay
at or below 2. The environment run is left out when the key is too long to
be passed as one argument.

usage: dotted_key.py [QUILLET] [N] [RUNS]    defaults: build/quillet, 16000, 21
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

# Linux refuses a single command-line argument of 128 KiB or more.
ARGUMENT_LIMIT = 128 * 1024
DEPTH = 400
WIDTH = 20


def write_file(path, parts):
    key = ".".join(["a"] * parts)
    inner = {}
    for _ in range(DEPTH):
        level = {f"k{i}": i for i in range(WIDTH)}
        level["a"] = inner
        inner = level
    with open(path, "w") as f:
        json.dump({key: None, "a": inner}, f)
    return key


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(command, cwd):
    """Wall time and processor time of one run."""
    cpu = cpu_of_children()
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    return time.perf_counter() - start, cpu_of_children() - cpu


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    quillet = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(here, "..", "build", "quillet"))
    parts = int(sys.argv[2]) if len(sys.argv) > 2 else 16000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    sizes = (parts, 2 * parts)
    with tempfile.TemporaryDirectory() as work:
        commands = {}
        for size in sizes:
            name = f"slow-{size}.json"
            key = write_file(os.path.join(work, name), size)
            commands[("completion of -s", size)] = [
                quillet, "__complete", "environment", "-c", name, "-s", ""]
            if len(key) < ARGUMENT_LIMIT:
                commands[("environment -s KEY", size)] = [
                    quillet, "environment", "-c", name, "-e", "dev", "-s", key]
        times = {label: [] for label in commands}
        for _ in range(runs):
            for label, command in commands.items():
                times[label].append(run_once(command, work))
    print(f"{'request':20} {'time':5} {sizes[0]:>7} parts {sizes[1]:>7} parts   ratio")
    for request in ("completion of -s", "environment -s KEY"):
        if (request, sizes[1]) not in times:
            print(f"{request:20} skipped: the key is longer than one argument may be")
            continue
        for column, kind in ((0, "wall"), (1, "cpu")):
            small, large = (statistics.median(sample[column] for sample in times[(request, size)])
                            for size in sizes)
            print(f"{request:20} {kind:5} {small * 1e3:7.1f} ms {large * 1e3:9.1f} ms"
                  f"   {large / small:5.2f}")

if __name__ == "__main__":
    main()
