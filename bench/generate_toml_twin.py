#!/usr/bin/env python3
"""Writes TOML twins of JSON benchmark files, and the shapes only TOML has
together with their JSON twins, so the TOML reader can be measured against
the JSON load of the same configuration.

  twin JSON TOML        the TOML twin of a JSON file of generate.py: each
                        top-level section's stages as [section.stage]
                        tables, maps that hold maps as tables below them
                        down to four levels, deeper maps and other small
                        maps as inline tables, lists of maps at the top as
                        arrays of tables. Floats stay floats (8080.0).
  tables JSON TOML N    N tables [tI] of two dotted keys each (a.b, a.c)
  arrays JSON TOML N    arrays of tables under N distinct names, two tables each
  nested JSON TOML N    N tables [[x]], each holding two [[x.y]] that each
                        hold two [[x.y.z]]

usage: generate_toml_twin.py twin JSON TOML
       generate_toml_twin.py tables|arrays|nested JSON TOML COUNT
"""
import json
import math
import re
import sys

BARE_KEY = re.compile(r"^[A-Za-z0-9_-]+$")
HEADER_LEVELS = 4


def key(name):
    return name if BARE_KEY.match(name) else json.dumps(name, ensure_ascii=False)


def scalar(item):
    if isinstance(item, bool):
        return "true" if item else "false"
    if isinstance(item, float):
        if math.isnan(item):
            return "nan"
        if math.isinf(item):
            return "inf" if item > 0 else "-inf"
        return repr(item)
    if isinstance(item, int):
        return str(item)
    return json.dumps(item, ensure_ascii=False)


def inline(item):
    """The value as TOML text on one line; iterative, for deep chains."""
    out = []
    stack = [("value", item)]
    while stack:
        kind, thing = stack.pop()
        if kind == "text":
            out.append(thing)
        elif isinstance(thing, dict):
            parts = [("text", "{ ")]
            for i, (name, value) in enumerate(thing.items()):
                parts.append(("text", (", " if i else "") + key(name) + " = "))
                parts.append(("value", value))
            parts.append(("text", " }" if thing else "}"))
            stack.extend(reversed(parts))
        elif isinstance(thing, list):
            parts = [("text", "[")]
            for i, value in enumerate(thing):
                if i:
                    parts.append(("text", ", "))
                parts.append(("value", value))
            parts.append(("text", "]"))
            stack.extend(reversed(parts))
        elif thing is None:
            out.append('""')  # TOML has no null
        else:
            out.append(scalar(thing))
    return "".join(out)


def table(out, path, entries):
    """[path] with its values, then a table per map value that holds maps."""
    out.write("\n[" + ".".join(key(p) for p in path) + "]\n")
    nested = []
    for name, item in entries.items():
        holds_maps = isinstance(item, dict) and any(isinstance(v, dict) for v in item.values())
        if holds_maps and len(path) < HEADER_LEVELS:
            nested.append((name, item))
        else:
            out.write(f"{key(name)} = {inline(item)}\n")
    for name, item in nested:
        table(out, path + [name], item)


def twin(json_path, toml_path):
    with open(json_path, encoding="utf-8") as source:
        document = json.load(source)
    with open(toml_path, "w", encoding="utf-8") as out:
        for name, item in document.items():
            if not isinstance(item, (dict, list)):
                out.write(f"{key(name)} = {inline(item)}\n")
        for name, item in document.items():
            if isinstance(item, dict):
                for stage, entries in item.items():
                    if isinstance(entries, dict):
                        table(out, [name, stage], entries)
                    else:
                        out.write(f"\n[{key(name)}]\n{key(stage)} = {inline(entries)}\n")
            elif isinstance(item, list) and item and all(isinstance(x, dict) for x in item):
                for record in item:
                    out.write(f"\n[[{key(name)}]]\n")
                    for field, value in record.items():
                        out.write(f"{key(field)} = {inline(value)}\n")
            elif isinstance(item, list):
                out.write(f"{key(name)} = {inline(item)}\n")


def tables(count):
    data = {f"t{i}": {"a": {"b": i, "c": i + 1}} for i in range(count)}
    text = "".join(f"[t{i}]\na.b = {i}\na.c = {i + 1}\n" for i in range(count))
    return data, text


def arrays(count):
    data = {f"a{i}": [{"x": i, "y": "first"}, {"x": i, "y": "second"}] for i in range(count)}
    text = "".join(f'[[a{i}]]\nx = {i}\ny = "first"\n[[a{i}]]\nx = {i}\ny = "second"\n'
                   for i in range(count))
    return data, text


def nested(count):
    parts, outer = [], []
    for i in range(count):
        parts.append(f"[[x]]\nn = {i}\n")
        middle = []
        for j in range(2):
            parts.append(f"[[x.y]]\nn = {j}\n")
            inner = []
            for k in range(2):
                parts.append(f'[[x.y.z]]\nn = {k}\ns = "v"\n')
                inner.append({"n": k, "s": "v"})
            middle.append({"n": j, "z": inner})
        outer.append({"n": i, "y": middle})
    return {"x": outer}, "".join(parts)


def main():
    mode = sys.argv[1]
    if mode == "twin":
        twin(sys.argv[2], sys.argv[3])
        return
    makers = {"tables": tables, "arrays": arrays, "nested": nested}
    if mode not in makers:
        sys.exit(__doc__)
    data, text = makers[mode](int(sys.argv[4]))
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        json.dump(data, out, indent=1)
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
