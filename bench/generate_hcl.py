#!/usr/bin/env python3
"""Writes the benchmark configuration of generate.py as HCL and as TOML, so
the HCL reader can be measured against a TOML parser reading the same data.

Maps become HCL blocks and TOML tables, lists of maps HCL lists of objects
and TOML arrays of tables; text keeps its escapes and "${" sequences.

usage: generate_hcl.py HCL_OUTPUT TOML_OUTPUT [SIZE_MB]
"""
import json
import sys

import generate


def scalar(value):
    """A scalar or a list of scalars in the syntax both formats share."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    return "[" + ", ".join(scalar(item) for item in value) + "]"


def is_map_list(value):
    return isinstance(value, list) and value and all(isinstance(v, dict) for v in value)


def write_hcl(out, data):
    # (indent, key, value) entries still to write; a None key closes a block.
    pending = [(0, key, value) for key, value in reversed(list(data.items()))]
    while pending:
        indent, key, value = pending.pop()
        pad = "  " * indent
        if key is None:
            out.write(pad + value + "\n")
        elif isinstance(value, dict):
            out.write(f"{pad}{key} {{\n")
            pending.append((indent, None, "}"))
            pending.extend((indent + 1, k, v) for k, v in reversed(list(value.items())))
        elif is_map_list(value):
            out.write(f"{pad}{key} = [\n")
            for item in value:
                fields = ", ".join(f"{k} = {scalar(v)}" for k, v in item.items())
                out.write(f"{pad}  {{ {fields} }},\n")
            out.write(pad + "]\n")
        else:
            out.write(f"{pad}{key} = {scalar(value)}\n")


def write_toml(out, data):
    # Tables in document order: (path, map) pairs, scalars first in each.
    pending = [((), data)]
    while pending:
        path, table = pending.pop()
        if path:
            out.write(f"\n[{'.'.join(path)}]\n")
        children = []
        for key, value in table.items():
            if isinstance(value, dict):
                children.append((path + (key,), value))
            elif is_map_list(value):
                for item in value:
                    out.write(f"\n[[{'.'.join(path + (key,))}]]\n")
                    for k, v in item.items():
                        out.write(f"{k} = {scalar(v)}\n")
            else:
                out.write(f"{key} = {scalar(value)}\n")
        pending.extend(reversed(children))


def main():
    size_mb = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    data = generate.build(size_mb)
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        write_hcl(out, data)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        write_toml(out, data)


if __name__ == "__main__":
    main()
