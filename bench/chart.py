#!/usr/bin/env python3
"""Compares quillet with common tools doing the same job on the same files
and draws the result as a bar chart.

The job: print the export lines of the `dev` stage of a generated
configuration (generate.py and its TOML and YAML writers, the same settings
in each format). quillet reads each format; jq and Python's json read the
JSON file, Python's tomllib the TOML file and the PyYAML loader (with its C
extension) the YAML file, each through listing.jq or listing.py. Before
timing, every tool's sorted export lines are compared with quillet's, so all
do the same work. The runs alternate between the tools; the chart shows the
median wall time of each, and the table also the median processor time.

usage: chart.py [QUILLET] [SIZE_MB] [RUNS] [PNG]
    defaults: build/quillet, 8, 5, doc/performance.png
Needs jq, python3-yaml and python3-matplotlib (tools/install-packages.sh
installs them: see bench/chart.sh).
"""
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"  # Debian's, which has the yaml and matplotlib packages
WRITERS = {"JSON": ("generate.py", "json"), "TOML": ("generate_toml.py", "toml"),
           "YAML": ("generate_yaml.py", "yaml")}


def generate(folder, size_mb):
    files = {}
    for form, (writer, extension) in WRITERS.items():
        path = os.path.join(folder, f"chart-{size_mb}mb.{extension}")
        if not os.path.exists(path):
            subprocess.run([PYTHON, os.path.join(HERE, writer), path, str(size_mb)], check=True)
        files[form] = path
    return files


def jobs(quillet, files):
    """(format, tool, command) for every measured run."""
    listing = [PYTHON, os.path.join(HERE, "listing.py")]
    out = []
    for form, path in files.items():
        out.append((form, "quillet", [quillet, "environment", "-c", path, "-e", "dev"]))
    out.append(("JSON", "jq", ["jq", "-r", "--arg", "stage", "dev", "-f",
                               os.path.join(HERE, "listing.jq"), files["JSON"]]))
    out.append(("JSON", "Python json", listing + ["json", files["JSON"], "dev"]))
    out.append(("TOML", "Python tomllib", listing + ["toml", files["TOML"], "dev"]))
    out.append(("YAML", "PyYAML (C loader)", listing + ["yaml", files["YAML"], "dev"]))
    return out


def exports(command):
    done = subprocess.run(command, capture_output=True, check=True, env=quiet_environment())
    return sorted(line for line in done.stdout.decode().splitlines() if line.startswith("export "))


def quiet_environment():
    # No variable may replace a section, and no user configuration is read.
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent",
            "LANG": "C.UTF-8"}


def check_same_work(measured):
    reference = {form: exports(command) for form, tool, command in measured if tool == "quillet"}
    for form, tool, command in measured:
        if tool != "quillet" and exports(command) != reference[form]:
            sys.exit(f"{tool} does not print the same exports as quillet for {form}")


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


def draw(results, files, png):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    labels = [f"{form} / {tool}" for form, tool in results]
    walls = [wall for wall, _ in results.values()]
    colours = ["#2b6cb0" if tool == "quillet" else "#a0aec0" for _, tool in results]
    figure, axes = plt.subplots(figsize=(8, 4.2), dpi=100)
    axes.barh(labels[::-1], walls[::-1], color=colours[::-1])
    axes.set_xscale("log")
    axes.set_xlabel("median wall time, seconds (log scale)")
    sizes = ", ".join(f"{form} {os.path.getsize(path) / 1e6:.1f} MB" for form, path in files.items())
    axes.set_title(f"Exports of one stage from the same configuration ({sizes})", fontsize=9)
    for bar, wall in zip(axes.patches, walls[::-1]):
        axes.text(bar.get_width() * 1.05, bar.get_y() + bar.get_height() / 2, f"{wall:.2f} s",
                  va="center", fontsize=8)
    figure.tight_layout()
    figure.savefig(png, metadata={"Software": None})


def main():
    quillet = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "quillet"))
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    png = sys.argv[4] if len(sys.argv) > 4 else os.path.join(TOP, "doc", "performance.png")
    folder = os.path.join(HERE, "out")
    os.makedirs(folder, exist_ok=True)
    files = generate(folder, size_mb)
    measured = sorted(jobs(quillet, files), key=lambda job: (list(WRITERS).index(job[0]), job[1] != "quillet"))
    check_same_work(measured)
    results = measure(measured, runs)
    print(f"{'format':6} {'tool':20} {'wall s':>8} {'cpu s':>8} {'vs quillet':>10}")
    for (form, tool), (wall, cpu) in results.items():
        print(f"{form:6} {tool:20} {wall:8.3f} {cpu:8.3f} {wall / results[(form, 'quillet')][0]:9.1f}x")
    draw(results, files, png)
    print(f"chart written to {png}")


if __name__ == "__main__":
    main()
