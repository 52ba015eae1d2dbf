#!/usr/bin/env python3
"""Writes the benchmark configuration of generate.py as an INI file.

Every map with plain values becomes a section named by its dotted path;
nested maps become deeper sections; lists become comma-joined text and the
audit records sections audit.N. With --references, each service also gets
values that refer to its own keys, to its parent section's keys and to
DEFAULT, so that reference expansion and section splitting are measured.

usage: generate_ini.py OUTPUT [SIZE_MB] [--references]
"""
import sys

from generate import build


def text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, list):
        return ",".join(text(item) for item in value)
    return str(value)


def sections(tree):
    """Yields (dotted name, [(key, value)]) in file order, without recursion."""
    pending = [("", tree)]
    while pending:
        name, node = pending.pop(0)
        plain = [(k, v) for k, v in node.items() if not isinstance(v, (dict, list)) or
                 (isinstance(v, list) and not any(isinstance(i, dict) for i in v))]
        if plain and name:
            yield name, plain
        children = []
        for key, value in node.items():
            path = f"{name}.{key}" if name else key
            if isinstance(value, dict):
                children.append((path, value))
            elif isinstance(value, list) and any(isinstance(i, dict) for i in value):
                children.extend((f"{path}.{i}", item) for i, item in enumerate(value))
        pending[0:0] = children


def write(out, tree, references):
    if references:
        out.write("domain = example.net\nscheme = https\n")
    for name, pairs in sections(tree):
        out.write(f"[{name}]\n")
        for key, value in pairs:
            out.write(f"{key} = {text(value)}\n")
        if references and name.count(".") == 2 and name.startswith("platform."):
            out.write("url = %(scheme)s://%(host)s:%(port)s/%(owner)s\n")
            out.write("fqdn = %(host)s.%(domain)s\n")
        if references and name.endswith(".limits"):
            out.write("for = %(owner)s at %(host)s (%(cpu)s)\n")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    size_mb = int(args[1]) if len(args) > 1 else 16
    with open(args[0], "w", encoding="utf-8") as out:
        write(out, build(size_mb), "--references" in sys.argv)


if __name__ == "__main__":
    main()
