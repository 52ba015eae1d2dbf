#!/usr/bin/env python3
"""Measures one configuration format against its baseline and prints one
table row: median CPU and wall time of quillet and of the reference, their
ratio, the peak memory, and, where the format has one, the growth ratio of a
file at twice the size against the file at the size.

Every command runs as a whole process through the `measure` helper, which
reports wall time, CPU time (user + system) and peak resident memory. The
commands run alternately (quillet, reference, double, single, quillet, ...)
after one warm-up round, so a change in the machine's load touches all of
them alike. Verdicts use CPU time, the steadier figure on a shared machine;
wall time is printed beside it.

usage: format_row.py --measure PATH --format NAME --file FILE [--runs N]
           --quillet 'COMMAND' --reference 'COMMAND' --time-target RATIO
           [--peak-rule {none,file-times,reference-plus-file}] [--peak-target X]
           [--double 'COMMAND' [--single 'COMMAND'] --growth-target RATIO]
       format_row.py --header

Without --single the growth ratio takes the quillet command's own runs as
the runs at the size.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys

COLUMNS = ("{:<10} {:>6} {:>17} {:>17} {:>11} {:>6} {:>15} {:>16} {:>11} {:>7}")
HEADER = ("format", "MB", "quillet cpu/wall", "reference cpu/wa", "ratio c/w", "want",
          "peak q/ref MB", "peak rule", "growth c/w", "verdict")


def measure(helper, command):
    """(wall s, cpu s, peak bytes) of one run of `command`."""
    out = subprocess.run([helper] + shlex.split(command), check=True, capture_output=True,
                         text=True)
    wall, cpu, peak, status = out.stdout.split()
    if int(status) != 0:
        sys.exit(f"{command!r} failed with status {status}: {out.stderr.strip()}")
    return float(wall), float(cpu), int(peak)


def medians(samples):
    return (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples),
            max(s[2] for s in samples))


def peak_verdict(rule, target, ours, reference, size):
    """(column text, holds) for the peak-memory target."""
    if rule == "file-times":
        value = ours / size
        return f"{value:.2f}x file<={target:g}", value <= target
    if rule == "reference-plus-file":
        value = (ours - reference) / size
        return f"ref+{value:.2f}f<=+{target:g}f", value <= target
    return "-", True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--header", action="store_true")
    parser.add_argument("--measure")
    parser.add_argument("--format")
    parser.add_argument("--file")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--quillet")
    parser.add_argument("--reference")
    parser.add_argument("--time-target", type=float)
    parser.add_argument("--peak-rule", default="none",
                        choices=("none", "file-times", "reference-plus-file"))
    parser.add_argument("--peak-target", type=float, default=0)
    parser.add_argument("--double")
    parser.add_argument("--single")
    parser.add_argument("--growth-target", type=float)
    args = parser.parse_args()
    if args.header:
        print(COLUMNS.format(*HEADER))
        return

    commands = {"quillet": args.quillet, "reference": args.reference}
    if args.double:
        commands["double"] = args.double
        if args.single:
            commands["single"] = args.single
    samples = {name: [] for name in commands}
    for name, command in commands.items():  # warm the page cache
        measure(args.measure, command)
    for _ in range(args.runs):
        for name, command in commands.items():
            samples[name].append(measure(args.measure, command))
    result = {name: medians(runs) for name, runs in samples.items()}

    size = os.path.getsize(args.file)
    q_wall, q_cpu, q_peak = result["quillet"]
    r_wall, r_cpu, r_peak = result["reference"]
    ratio_cpu, ratio_wall = q_cpu / r_cpu, q_wall / r_wall
    peak_text, peak_holds = peak_verdict(args.peak_rule, args.peak_target, q_peak, r_peak, size)
    holds = ratio_cpu <= args.time_target and peak_holds
    growth_text = "-"
    if args.double:
        d_wall, d_cpu, _ = result["double"]
        s_wall, s_cpu, _ = result["single" if args.single else "quillet"]
        growth_cpu = d_cpu / s_cpu
        growth_text = f"{growth_cpu:.2f}/{d_wall / s_wall:.2f}"
        holds = holds and growth_cpu <= args.growth_target
    print(COLUMNS.format(
        args.format, f"{size / 1e6:.1f}", f"{q_cpu * 1e3:.0f}/{q_wall * 1e3:.0f} ms",
        f"{r_cpu * 1e3:.0f}/{r_wall * 1e3:.0f} ms", f"{ratio_cpu:.2f}/{ratio_wall:.2f}",
        f"<={args.time_target:g}", f"{q_peak / 1e6:.0f}/{r_peak / 1e6:.0f}", peak_text,
        growth_text, "holds" if holds else "MISSES"))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
