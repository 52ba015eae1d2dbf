#!/usr/bin/env python3
"""The environment benchmark on every shape of generated file (see
generate.py), printed as one table. Per shape, in one run: `quillet
environment` on the file and at twice its size, and the simdjson reference
program on the file, alternating, after checking that quillet and the
reference print the same bytes at both sizes. Then the start-up run on the
README example against `cat` of the same file.

Columns: wall and CPU time of quillet over the reference (medians); peak
resident memory over the file size for each; quillet's time at twice the size
over its time at the size (wall and CPU, medians), the same CPU ratio from
each size's fastest run, and the reference's CPU ratio as a control.

Fresh memory: on a virtual machine that hands freed memory back to its host,
a page costs little when another process freed it just before and a great
deal when the host took it back, so in alternating runs a run's cost depends
on how much memory the run before it freed. With SETTLE_MB above 0, SETTLE
(bench/settle) fills and frees that much memory before every timed run of
every program, so that each starts from the same state; SETTLE_MB should
exceed the largest program's peak. With 0, programs run back to back.

Peak memory is measured through PEAK_HELPER (bench/peak_rss), apart from
this script's own.

usage: run_shapes.py QUILLET REFERENCE PEAK_HELPER SETTLE SETTLE_MB OUT_DIR SIZE_MB RUNS
                     STARTUP_RUNS EXAMPLE [SHAPE...]
"""
import os
import subprocess
import sys

import compare
from compare import measure

# Each shape with its stage and --scopes, as the generator documents them.
SHAPES = {
    "output": ("dev", []),
    "escape": ("dev", ["secrets"]),
    "keys": ("dev", []),
    "deep": ("dev", []),
    "platform": ("dev", ["platform", "catalog"]),
}


def generated(out_dir, shape, size_mb):
    path = os.path.join(out_dir, f"shape-{shape}-{size_mb}mb.json")
    if not os.path.exists(path):
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, os.path.join(here, "generate.py"), path + ".part",
                        str(size_mb), shape], check=True)
        os.rename(path + ".part", path)
    return path


def commands(quillet, reference, shape, path):
    stage, scopes = SHAPES[shape]
    ours = [quillet, "environment", "-c", path, "-e", stage]
    if scopes:
        ours += ["-s", ",".join(scopes)]
    return ours, [reference, path, stage] + (scopes or ["default"])


def main():
    (quillet, reference, compare.PEAK_HELPER, settle_program, settle_mb, out_dir, size_mb, runs,
     startup_runs, example) = sys.argv[1:11]
    shapes = sys.argv[11:] or list(SHAPES)
    size_mb, runs, startup_runs = int(size_mb), int(runs), int(startup_runs)
    settle = [settle_program, settle_mb] if int(settle_mb) > 0 else None
    rows = []
    for shape in shapes:
        path = generated(out_dir, shape, size_mb)
        double = generated(out_dir, shape, 2 * size_mb)
        ours, theirs = commands(quillet, reference, shape, path)
        ours2, theirs2 = commands(quillet, reference, shape, double)

        def same(outputs, shape=shape, theirs2=theirs2):
            if outputs["quillet"] != outputs["reference"]:
                sys.exit(f"{shape}: quillet and the reference print different bytes")
            if outputs["quillet 2x"] != outputs["reference 2x"]:
                sys.exit(f"{shape}: at twice the size quillet and the reference differ")

        programs = [("quillet", ours), ("reference", theirs), ("quillet 2x", ours2),
                    ("reference 2x", theirs2)]
        _, stats = measure(programs, runs, same, settle)
        size = os.path.getsize(path)
        q, r = stats["quillet"], stats["reference"]
        q2, r2 = stats["quillet 2x"], stats["reference 2x"]
        rows.append((shape, f"{size / 1e6:.0f}", f"{q[0] / r[0]:.2f}", f"{q[1] / r[1]:.2f}",
                     f"{q[2] / size:.2f}", f"{r[2] / size:.2f}", f"{q2[0] / q[0]:.2f}",
                     f"{q2[1] / q[1]:.2f}", f"{q2[4] / q[4]:.2f}", f"{r2[1] / r[1]:.2f}",
                     f"{q[0] * 1000:.0f}", f"{r[0] * 1000:.0f}"))
        print(f"  measured {shape}", file=sys.stderr)
    header = ("shape", "MB", "wall x", "cpu x", "peak/file", "ref peak/file", "2x wall",
              "2x cpu", "2x cpu best", "ref 2x cpu", "quillet ms", "ref ms")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    settled = (f"each after {settle_mb} MB filled and freed" if settle
               else "back to back, memory not settled")
    print(f"environment, {runs} alternating runs each, {settled}; times are quillet over the "
          "simdjson reference")
    for row in [header] + rows:
        print("  ".join(str(cell).rjust(width) for cell, width in zip(row, widths)))
    # Start-up: the README example against cat of the same file.
    _, stats = measure([("quillet", [quillet, "environment", "-c", example, "-e", "dev", "-p",
                                     "app_"]), ("cat", ["cat", example])], startup_runs)
    q, c = stats["quillet"], stats["cat"]
    print(f"small file ({startup_runs} runs): quillet over cat: wall {q[0] / c[0]:.2f}, "
          f"cpu {q[1] / c[1]:.2f}")


if __name__ == "__main__":
    main()
