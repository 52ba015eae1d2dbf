#!/usr/bin/env python3
"""Compares quillet with the tools a user would otherwise pick for the same
job, on a small file and a large one, and draws the result as a bar chart.

The job: print the export lines of the `dev` stage. The small files are the
bundled examples (examples/app.*); the large ones a generated configuration
(generate.py and its TOML and YAML writers, the same settings in each
format, and for dotenv the lines of generate_lines.py with the sections
added as JSON objects in single quotes, as dotenv files hold them). quillet
reads each format; jq and Python's json read the JSON file, yq and the
PyYAML loader (with its C extension) the YAML file, tomlq and Python's
tomllib the TOML file, python-dotenv the dotenv file, each through
listing.jq or listing.py. Before timing, every tool's sorted export lines
are compared with quillet's, so all do the same work. The runs alternate
between the tools; the chart shows the median wall time of each, and the
table also the median processor time and the ratio to quillet.

usage: chart.py [QUILLET] [SIZE_MB] [RUNS] [PNG]
    defaults: build/quillet, 8, 5, doc/performance.png; the small files run
    ten times as often.
Needs jq, yq, python3-yaml, python3-dotenv and python3-matplotlib
(bench/chart.sh installs them).
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"  # Debian's, which has the yaml, dotenv and matplotlib packages
WRITERS = {"JSON": ("generate.py", "json"), "TOML": ("generate_toml.py", "toml"),
           "YAML": ("generate_yaml.py", "yaml")}
FORMATS = ("JSON", "YAML", "TOML", "dotenv")
SECTIONS = ("defaults", "default", "environments", "environment")


def write_dotenv(json_path, path, size_mb):
    """The generated configuration as dotenv lines, with its sections added."""
    subprocess.run([PYTHON, os.path.join(HERE, "generate_lines.py"), "config", "dotenv", path,
                    str(size_mb)], check=True)
    with open(json_path, encoding="utf-8") as f:
        tree = json.load(f)
    with open(path, "a", encoding="utf-8") as out:
        for name in SECTIONS:
            if isinstance(tree.get(name), dict):
                text = json.dumps(tree[name]).replace("'", "\\u0027")
                out.write(f"{name}='{text}'\n")


def generate(folder, size_mb):
    files = {}
    for form, (writer, extension) in WRITERS.items():
        path = os.path.join(folder, f"chart-{size_mb}mb.{extension}")
        if not os.path.exists(path):
            subprocess.run([PYTHON, os.path.join(HERE, writer), path, str(size_mb)], check=True)
        files[form] = path
    files["dotenv"] = os.path.join(folder, f"chart-{size_mb}mb.env")
    if not os.path.exists(files["dotenv"]):
        write_dotenv(files["JSON"], files["dotenv"], size_mb)
    return files


def examples():
    names = {"JSON": "app.json", "YAML": "app.yaml", "TOML": "app.toml", "dotenv": "app.env"}
    return {form: os.path.join(TOP, "examples", name) for form, name in names.items()}


def jobs(quillet, files):
    """(format, tool, command) for every measured run."""
    listing = [PYTHON, os.path.join(HERE, "listing.py")]
    jq = ["--arg", "stage", "dev", "-f", os.path.join(HERE, "listing.jq")]
    out = []
    for form, path in files.items():
        out.append((form, "quillet", [quillet, "environment", "-c", path, "-e", "dev"]))
    out.append(("JSON", "jq", ["jq", "-r", "--arg", "numbers", "float"] + jq + [files["JSON"]]))
    out.append(("JSON", "Python json", listing + ["json", files["JSON"], "dev"]))
    out.append(("YAML", "yq", ["yq", "-r", "--arg", "numbers", "typed"] + jq + [files["YAML"]]))
    out.append(("YAML", "PyYAML (C loader)", listing + ["yaml", files["YAML"], "dev"]))
    out.append(("TOML", "tomlq", ["tomlq", "-r", "--arg", "numbers", "typed"] + jq + [files["TOML"]]))
    out.append(("TOML", "Python tomllib", listing + ["toml", files["TOML"], "dev"]))
    out.append(("dotenv", "python-dotenv", listing + ["dotenv", files["dotenv"], "dev"]))
    return sorted(out, key=lambda job: (FORMATS.index(job[0]), job[1] != "quillet"))


def exports(command):
    done = subprocess.run(command, capture_output=True, check=True, env=quiet_environment())
    return sorted(line for line in done.stdout.decode().splitlines() if line.startswith("export "))


def quiet_environment():
    # No variable may replace a section, and no user configuration is read.
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent",
            "LANG": "C.UTF-8"}


def check_same_work(measured):
    """The jobs whose exports equal quillet's; a tool that fails on a file is
    left out with its reason (Debian's tomlq, for one, stops at a TOML date)."""
    reference = {form: exports(command) for form, tool, command in measured if tool == "quillet"}
    kept = []
    for form, tool, command in measured:
        if tool != "quillet":
            try:
                same = exports(command) == reference[form]
            except subprocess.CalledProcessError as failure:
                reason = failure.stderr.decode(errors="replace").strip().splitlines()[:1]
                print(f"left out: {tool} fails on {command[-1]}: {' '.join(reason)}")
                continue
            if not same:
                sys.exit(f"{tool} does not print the same exports as quillet for {form}")
        kept.append((form, tool, command))
    return kept


def run_once(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True, env=quiet_environment())
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)


def measure(measured, runs):
    samples = {(form, tool): [] for form, tool, _ in measured}
    for _ in range(runs):
        for form, tool, command in measured:
            samples[(form, tool)].append(run_once(command))
    return {key: (statistics.median(s[0] for s in values), statistics.median(s[1] for s in values))
            for key, values in samples.items()}


def draw(panels, png):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    figure, all_axes = plt.subplots(1, len(panels), figsize=(11, 4.6), dpi=100)
    for axes, (title, results) in zip(all_axes, panels):
        labels = [f"{form} / {tool}" for form, tool in results]
        walls = [wall for wall, _ in results.values()]
        colours = ["#2b6cb0" if tool == "quillet" else "#a0aec0" for _, tool in results]
        axes.barh(labels[::-1], walls[::-1], color=colours[::-1])
        axes.set_xscale("log")
        axes.set_xlabel("median wall time, seconds (log scale)")
        axes.set_title(title, fontsize=9)
        axes.tick_params(axis="y", labelsize=8)
        for bar, wall in zip(axes.patches, walls[::-1]):
            axes.text(bar.get_width() * 1.05, bar.get_y() + bar.get_height() / 2,
                      f"{wall:.3f} s" if wall < 1 else f"{wall:.2f} s", va="center", fontsize=7)
    figure.tight_layout()
    figure.savefig(png, metadata={"Software": None})


def report(title, results):
    print(title)
    print(f"{'format':6} {'tool':20} {'wall s':>8} {'cpu s':>8} {'vs quillet':>10}")
    for (form, tool), (wall, cpu) in results.items():
        print(f"{form:6} {tool:20} {wall:8.3f} {cpu:8.3f} {wall / results[(form, 'quillet')][0]:9.1f}x")


def main():
    quillet = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "quillet"))
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    png = sys.argv[4] if len(sys.argv) > 4 else os.path.join(TOP, "doc", "performance.png")
    folder = os.path.join(HERE, "out")
    os.makedirs(folder, exist_ok=True)
    large = generate(folder, size_mb)
    small = examples()
    panels = []
    for files, count in ((small, runs * 10), (large, runs)):
        measured = check_same_work(jobs(quillet, files))
        sizes = sorted(os.path.getsize(path) for path in files.values())
        if files is small:
            title = f"Small files: the examples, {sizes[0]} to {sizes[-1]} bytes"
        else:
            title = f"Large files: generated, {sizes[0] / 1e6:.1f} to {sizes[-1] / 1e6:.1f} MB"
        results = measure(measured, count)
        report(f"{title}, {count} runs each", results)
        panels.append((title, results))
    draw(panels, png)
    print(f"chart written to {png}")


if __name__ == "__main__":
    main()
