#!/usr/bin/env python3
"""Writes the benchmark configuration of generate.py as TOML: each section's
stage as a [section.stage] table, each service below it as a table of its
own, small nested maps as inline tables and the audit records as an array of
tables.

usage: generate_toml.py OUTPUT [SIZE_MB]
"""
import json
import re
import sys

from generate import build

BARE_KEY = re.compile(r"^[A-Za-z0-9_-]+$")


def key(name):
    return name if BARE_KEY.match(name) else json.dumps(name, ensure_ascii=False)


def value(item):
    if isinstance(item, bool):
        return "true" if item else "false"
    if isinstance(item, (int, float)):
        return repr(item)
    if isinstance(item, str):
        return json.dumps(item, ensure_ascii=False)
    if isinstance(item, list):
        return "[" + ", ".join(value(x) for x in item) + "]"
    return "{ " + ", ".join(f"{key(k)} = {value(v)}" for k, v in item.items()) + " }"


def table(out, path, entries):
    """Writes [path] with its plain values, then one table per map value."""
    out.write(f"\n[{'.'.join(key(p) for p in path)}]\n")
    nested = []
    for name, item in entries.items():
        if isinstance(item, dict) and any(isinstance(v, dict) for v in item.values()):
            nested.append((name, item))
        else:
            out.write(f"{key(name)} = {value(item)}\n")
    for name, item in nested:
        table(out, path + [name], item)


def main():
    output = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 16
    # TOML spends fewer bytes than indented JSON on the same data.
    config = build(size_mb * 1.55)
    with open(output, "w", encoding="utf-8") as out:
        out.write("# Generated benchmark configuration.\n")
        for section in ("defaults", "environments", "platform", "catalog"):
            for stage, entries in config[section].items():
                table(out, [section, stage], entries)
        for record in config["audit"]:
            out.write("\n[[audit]]\n")
            for name, item in record.items():
                out.write(f"{key(name)} = {value(item)}\n")


if __name__ == "__main__":
    main()
