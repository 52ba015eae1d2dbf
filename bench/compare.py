#!/usr/bin/env python3
"""Runs the store benchmark driver and the reference alternately as whole
processes and prints median wall time, the ratio ours/reference and peak
resident memory (per child, from wait4) against the file size.

usage: compare.py FILE SECTION RUNS OURS REFERENCE
"""
import os
import statistics
import subprocess
import sys
import time


def run_once(program, file, section):
    start = time.perf_counter()
    child = subprocess.Popen([program, file, section], stdout=subprocess.PIPE)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{program} failed with status {child.returncode}")
    return elapsed, usage.ru_maxrss * 1024, output


def main():
    file, section, runs, ours, reference = sys.argv[1:6]
    runs = int(runs)
    size = os.path.getsize(file)
    results = {ours: [], reference: []}
    outputs = {}
    run_once(ours, file, section)  # warm the page cache
    run_once(reference, file, section)
    for _ in range(runs):
        for program in (ours, reference):
            elapsed, peak, output = run_once(program, file, section)
            results[program].append((elapsed, peak))
            outputs[program] = output
    if outputs[ours] != outputs[reference]:
        sys.exit(f"checksums differ:\n  ours      {outputs[ours]!r}\n  reference {outputs[reference]!r}")
    print(f"file: {file} ({size / 1e6:.1f} MB), section {section}, {runs} runs each")
    print(f"checksum: {outputs[ours].decode().strip()}")
    medians = {}
    for name, program in (("quillet store", ours), ("simdjson reference", reference)):
        times = [t for t, _ in results[program]]
        peak = max(p for _, p in results[program])
        medians[program] = statistics.median(times)
        print(f"{name:20s} median {medians[program] * 1000:8.1f} ms   "
              f"peak {peak / 1e6:7.1f} MB = {peak / size:.2f} x file")
    print(f"time ratio ours/reference: {medians[ours] / medians[reference]:.2f}")


if __name__ == "__main__":
    main()
