#!/usr/bin/env python3
"""The main job done in Python, for comparison: loads a configuration file with
Python's json, tomllib, the PyYAML loader (its C extension when present) or
python-dotenv, takes each section's entry for one stage, flattens it the way
quillet does and prints the export lines. In a dotenv file a section is a
value that holds a JSON object, as quillet reads it.

usage: listing.py json|toml|yaml|dotenv FILE STAGE
"""
import json
import re
import sys

SECTIONS = ("defaults", "default", "environments", "environment", "default")
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def load(kind, path):
    if kind == "json":
        with open(path, "rb") as f:
            return json.load(f)
    if kind == "toml":
        import tomllib
        with open(path, "rb") as f:
            return tomllib.load(f)
    if kind == "dotenv":
        from dotenv import dotenv_values
        values = dotenv_values(path, interpolate=False)
        return {key: json.loads(value) for key, value in values.items()
                if key in SECTIONS and value.lstrip().startswith("{")}
    import yaml
    loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)
    with open(path, "rb") as f:
        return yaml.load(f, Loader=loader)


def text_of(value, numbers_are_floats):
    """The exported text of a value, or None where quillet exports nothing."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    if isinstance(value, float) or (numbers_are_floats and isinstance(value, int)):
        return "%.0f" % float(value)
    if isinstance(value, list) and all(isinstance(item, str) for item in value):
        return ",".join(value)
    return None


def flatten(entry, pairs, numbers_are_floats):
    stack = [iter(entry.items())]
    while stack:
        item = next(stack[-1], None)
        if item is None:
            stack.pop()
            continue
        key, value = item
        if isinstance(value, dict):
            stack.append(iter(value.items()))
            continue
        text = text_of(value, numbers_are_floats)
        if text is not None:
            pairs[key] = text


def main():
    kind, path, stage = sys.argv[1:4]
    tree = load(kind, path)
    out = []
    for section in SECTIONS:
        entry = tree.get(section, {}).get(stage) if isinstance(tree.get(section), dict) else None
        out.append(f"# Scope {section} stage {stage}\n")
        if not isinstance(entry, dict):
            continue
        pairs = {}
        flatten(entry, pairs, kind in ("json", "dotenv"))
        for key, text in pairs.items():
            name = key.upper()
            if NAME.match(name):
                escaped = re.sub(r'([\\"$`])', r"\\\1", text)
                out.append(f'export {name}="{escaped}"\n')
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
