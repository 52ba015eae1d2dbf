#!/usr/bin/env python3
"""Runs the console examples of the README and compares what they print.

Every ```console block of README.md is a session: lines starting with "$ "
are commands, the lines after each are what it writes to standard output.
Each command runs with sh in a scratch directory that holds the source's
examples/ and the binary under test as build/quillet and as quillet on the
PATH, with an empty home directory and a minimal environment, so a user's own
configuration cannot change the result; QUILLET_TEST_BINARY, when set, names
another binary to test in its place (a cross-built one under its emulator,
say). A command must also exit with status
0 and write nothing to standard error. Every file directly in examples/ must
be shown by a `cat` in some block and read by some quillet command there.

usage: readme_examples_test.py QUILLET_BINARY SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"^```console\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def sessions(readme):
    """(command, expected stdout) pairs, block by block, in README order."""
    for block in BLOCK.findall(readme):
        command, output = None, []
        for line in block.splitlines(keepends=True):
            if line.startswith("$ "):
                if command is not None:
                    yield command, "".join(output)
                command, output = line[2:].rstrip("\n"), []
            elif command is None:
                raise SystemExit(f"console block starts without a command: {line!r}")
            else:
                output.append(line)
        if command is not None:
            yield command, "".join(output)


def scratch(work, binary, source):
    os.makedirs(os.path.join(work, "bin"))
    os.makedirs(os.path.join(work, "build"))
    os.makedirs(os.path.join(work, "home"))
    os.symlink(os.path.join(source, "examples"), os.path.join(work, "examples"))
    os.symlink(binary, os.path.join(work, "bin", "quillet"))
    os.symlink(binary, os.path.join(work, "build", "quillet"))
    return {"PATH": os.path.join(work, "bin") + ":/usr/bin:/bin",
            "HOME": os.path.join(work, "home"), "LANG": "C.UTF-8"}


def run(command, work, environment):
    done = subprocess.run(["sh", "-c", command], cwd=work, env=environment,
                          capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def main():
    binary = os.path.abspath(os.environ.get("QUILLET_TEST_BINARY") or sys.argv[1])
    source = os.path.abspath(sys.argv[2])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    failures = []
    commands = []
    with tempfile.TemporaryDirectory() as work:
        environment = scratch(work, binary, source)
        for command, expected in sessions(readme):
            commands.append(command)
            status, out, err = run(command, work, environment)
            if (status, out, err) != (0, expected, ""):
                failures.append(f"$ {command}\nstatus {status}, stderr {err!r}\n"
                                f"--- README\n{expected}--- got\n{out}")
    for name in sorted(os.listdir(os.path.join(source, "examples"))):
        path = f"examples/{name}"
        if not os.path.isfile(os.path.join(source, path)):
            continue
        if f"cat {path}" not in commands:
            failures.append(f"the README does not show {path}")
        if not any(c.startswith("quillet ") and f" {path} " in c + " " for c in commands):
            failures.append(f"no README command reads {path}")
    if not commands:
        failures.append("the README has no console examples")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
