#!/usr/bin/env python3
"""Completion request benchmark. The shell runs the request on every Tab, so
it should answer about as fast as `cat` prints a small file. Runs cat and
three requests (command names, flag names, the stages of a small file)
alternately as whole processes in a directory of its own and prints each
median wall time and its ratio to cat's.

usage: completion.py [QUILLET] [RUNS]    defaults: build/quillet, 300
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

APP_JSON = """{
  "defaults": {"dev": {"host": "localhost", "port": 8080}, "prod": {"host": "example.org"}},
  "environments": {"dev": {"debug": true}, "test": {"debug": false}}
}
"""


def run_once(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    return time.perf_counter() - start


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    quillet = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(here, "..", "build", "quillet"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "app.json"), "w") as f:
            f.write(APP_JSON)
        commands = {
            "cat app.json": [shutil.which("cat"), "app.json"],
            "command names": [quillet, "__complete", "env"],
            "flag names": [quillet, "__complete", "environment", "--"],
            "stages of app.json": [quillet, "__complete", "environment", "-c", "app.json",
                                   "-e", ""],
        }
        times = {name: [] for name in commands}
        for _ in range(runs):
            for name, command in commands.items():
                times[name].append(run_once(command, work))
    baseline = statistics.median(times["cat app.json"])
    for name, samples in times.items():
        median = statistics.median(samples)
        print(f"{name:20} {median * 1e6:8.0f} us   {median / baseline:5.2f} x cat")


if __name__ == "__main__":
    main()
