#!/usr/bin/env python3
"""Runs two command lines alternately as whole processes and prints, for each,
the median wall time, the median CPU time (user + system, from wait4) and the
peak resident memory, then the ratios of the first to the second (the
baseline). Optionally checks that both print the same bytes.

Peak memory: a process started straight from this script would inherit the
script's high-water mark at exec, so with --peak-helper (bench/peak_rss) each
program runs as the child of that small helper, which reports the child's own
peak; without it, the peak from wait4 means something only for programs much
larger than this script.

usage: compare.py [--runs N] [--size-of FILE] [--same-output] [--peak-helper PATH]
                  NAME 'COMMAND' BASELINE_NAME 'BASELINE COMMAND'
"""
import argparse
import os
import shlex
import statistics
import sys
import tempfile
import time


PEAK_HELPER = None  # path of bench/peak_rss, when given


def run_once(argv):
    """Runs argv with stdout to a pipe; returns wall s, cpu s, peak bytes, output."""
    peak_file = None
    if PEAK_HELPER:
        peak_file = tempfile.NamedTemporaryFile(prefix="peak-", delete=False)
        peak_file.close()
        argv = [PEAK_HELPER, peak_file.name] + list(argv)
    read_end, write_end = os.pipe()
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1)])
    os.close(write_end)
    chunks = []
    while chunk := os.read(read_end, 1 << 20):
        chunks.append(chunk)
    os.close(read_end)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    peak = usage.ru_maxrss * 1024
    if peak_file is not None:
        with open(peak_file.name) as held:
            peak = int(held.read())
        os.unlink(peak_file.name)
    return wall, usage.ru_utime + usage.ru_stime, peak, b"".join(chunks)


def settle_memory(settle):
    """Runs the settle command (bench/settle MEGABYTES), untimed."""
    pid = os.posix_spawnp(settle[0], settle, os.environ)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{settle[0]} failed with status {os.waitstatus_to_exitcode(status)}")


def measure(programs, runs, check=None, settle=None):
    """Runs each (name, argv) of `programs` once to warm the page cache and
    calls check(outputs by name), if given, before `runs` rounds in which every
    program runs once, in order; with `settle` (an argv), that command runs
    before every timed run. Returns the warm outputs by name and, by
    name, the median wall s, median CPU s, largest peak bytes, and the least
    wall s and CPU s: the runs least disturbed by other work on the machine."""
    outputs = {name: run_once(argv)[3] for name, argv in programs}
    if check is not None:
        check(outputs)
    results = {name: [] for name, _ in programs}
    for _ in range(runs):
        for name, argv in programs:
            if settle:
                settle_memory(settle)
            results[name].append(run_once(argv)[:3])
    stats = {}
    for name, samples in results.items():
        stats[name] = (statistics.median(r[0] for r in samples),
                       statistics.median(r[1] for r in samples), max(r[2] for r in samples),
                       min(r[0] for r in samples), min(r[1] for r in samples))
    return outputs, stats


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--size-of", help="report peak memory against this file's size")
    parser.add_argument("--same-output", action="store_true")
    parser.add_argument("--peak-helper", help="bench/peak_rss, to measure peaks apart from this script")
    parser.add_argument("name")
    parser.add_argument("command")
    parser.add_argument("baseline_name")
    parser.add_argument("baseline_command")
    args = parser.parse_args()
    global PEAK_HELPER
    PEAK_HELPER = args.peak_helper
    programs = [(args.name, shlex.split(args.command)),
                (args.baseline_name, shlex.split(args.baseline_command))]

    def same(outputs):
        if args.same_output and outputs[args.name] != outputs[args.baseline_name]:
            sys.exit(f"outputs differ: {len(outputs[args.name])} bytes against "
                     f"{len(outputs[args.baseline_name])}")

    _, stats = measure(programs, args.runs, same)
    size = os.path.getsize(args.size_of) if args.size_of else None
    print(f"{args.runs} alternating runs each" + (f", file {size / 1e6:.1f} MB" if size else ""))
    for name, _ in programs:
        wall, cpu, peak = stats[name][:3]
        line = f"  {name:22s} wall {wall * 1000:8.2f} ms   cpu {cpu * 1000:8.2f} ms   peak {peak / 1e6:7.1f} MB"
        print(line + (f" = {peak / size:.2f} x file" if size else ""))
    ours, base = stats[args.name], stats[args.baseline_name]
    print(f"  ratio {args.name}/{args.baseline_name}: wall {ours[0] / base[0]:.2f}, "
          f"cpu {ours[1] / base[1]:.2f}")


if __name__ == "__main__":
    main()
