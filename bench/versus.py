#!/usr/bin/env python3
"""This build against an earlier one on every shape of every format, as one
table: for each case both builds' programs run alternately as whole processes
(bench/compare.py's measure, outputs compared byte for byte first), and the
table gives this build's median CPU and wall time over the earlier build's,
and both peaks over the file size. A regression check for changes that must
not slow any shape; the format benchmarks (run_format.sh) and the shape
benchmark (run_shapes.sh) keep measuring against the libraries' own readers.

usage: versus.py NEW_DIR OLD_DIR OUT_DIR SIZE_MB RUNS SETTLE SETTLE_MB [CASE...]
  NEW_DIR, OLD_DIR: bench build folders holding quillet/quillet and store_load
"""
import io
import json
import os
import random
import subprocess
import sys

import compare
from compare import measure

HERE = os.path.dirname(os.path.abspath(__file__))


def generated(path, script, *args):
    """Runs the generator unless `path` exists; "" in args stands for the
    output path, which otherwise comes first."""
    if not os.path.exists(path):
        part = path + ".part"
        args = [part if a == "" else a for a in args] if "" in args else [part, *args]
        subprocess.run([sys.executable, os.path.join(HERE, script), *args], check=True)
        os.rename(part, path)
    return path


def yaml_output_shape(path, size):
    """generate.py's output shape (one stage holding nearly the whole file,
    about a million leaves at 17 MB) written as YAML by generate_yaml.py's
    writer, unless `path` exists."""
    if os.path.exists(path):
        return path
    sys.path.insert(0, HERE)
    import generate
    import generate_yaml
    text = io.StringIO()
    # YAML takes about 0.79 of this JSON's size for the same data.
    generate.shape_output(text, int(size * 1.27e6), random.Random(20240131))
    with open(path + ".part", "w", encoding="utf-8") as out:
        generate_yaml.Writer(out).mapping(json.loads(text.getvalue()), 0)
    os.rename(path + ".part", path)
    return path


def cases(out, size):
    """(name, make_file, argv from file and build folder) for every case; the
    formats' files are those of run_format.sh at SIZE_MB, the JSON shapes
    those of run_shapes.sh. Files are made only for the cases run."""
    def env(*extra):
        return lambda f, d: [f"{d}/quillet/quillet", "environment", "-c", f, "-e", "dev", *extra]

    def load(section):
        return lambda f, d: [f"{d}/store_load", f, section]

    def shape(s):
        return lambda: generated(f"{out}/shape-{s}-{size}mb.json", "generate.py", str(size), s)

    ini_mb, lines_mb = size * 154 // 100, size * 80 // 100
    return [
        ("json output", shape("output"), env()),
        ("json escape", shape("escape"), env("-s", "secrets")),
        ("json keys", shape("keys"), env()),
        ("json deep", shape("deep"), env()),
        ("json platform", shape("platform"), env("-s", "platform,catalog")),
        ("yaml output", lambda: yaml_output_shape(f"{out}/output-{size}mb.yaml", size), env()),
        ("yaml platform",
         lambda: generated(f"{out}/config-{size}mb.yaml", "generate_yaml.py", str(size)),
         env("-s", "platform,catalog")),
        ("toml platform",
         lambda: generated(f"{out}/config-{size}mb.toml", "generate_toml.py", str(size)),
         env("-s", "platform,catalog")),
        ("ini load",
         lambda: generated(f"{out}/config-{ini_mb}mb.ini", "generate_ini.py", str(ini_mb)),
         load("platform")),
        ("properties load",
         lambda: generated(f"{out}/config-{lines_mb}mb.properties", "generate_lines.py", "config",
                           "properties", "", str(lines_mb)),
         load("platform")),
        ("dotenv load",
         lambda: generated(f"{out}/config-{lines_mb}mb.env", "generate_lines.py", "config",
                           "dotenv", "", str(lines_mb)),
         load("platform")),
        ("hcl load",
         lambda: generated(f"{out}/config-{size}mb.hcl", "generate_hcl.py",
                           f"{out}/config-{size}mb-twin.toml", str(size)),
         load("defaults")),
    ]


def main():
    new_dir, old_dir, out, size, runs, settle, settle_mb = sys.argv[1:8]
    wanted = sys.argv[8:]
    compare.PEAK_HELPER = os.path.join(os.path.dirname(settle), "peak_rss")
    rows = []
    for name, make_file, argv in cases(out, int(size)):
        if wanted and name not in wanted:
            continue
        path = make_file()
        programs = [("new", argv(path, new_dir)), ("old", argv(path, old_dir))]

        differs = []

        def same(outputs, name=name, differs=differs):
            # An earlier build may print otherwise where a change since meant
            # it to; the row says so rather than the run stopping.
            if outputs["new"] != outputs["old"]:
                print(f"  {name}: the two builds print different bytes", file=sys.stderr)
                differs.append(name)

        settle_argv = [settle, settle_mb] if int(settle_mb) > 0 else None
        _, stats = measure(programs, int(runs), same, settle_argv)
        new, old = stats["new"], stats["old"]
        file_size = os.path.getsize(path)
        rows.append((name + (" (output differs)" if differs else ""), f"{file_size / 1e6:.0f}", f"{new[1] / old[1]:.3f}",
                     f"{new[0] / old[0]:.3f}", f"{new[1]:.3f}", f"{old[1]:.3f}",
                     f"{new[2] / file_size:.2f}", f"{old[2] / file_size:.2f}"))
        print(f"  measured {name}", file=sys.stderr)
    header = ("case", "MB", "cpu new/old", "wall new/old", "cpu new s", "cpu old s",
              "peak/file new", "peak/file old")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(str(c).rjust(w) for c, w in zip(row, widths)))


if __name__ == "__main__":
    main()
