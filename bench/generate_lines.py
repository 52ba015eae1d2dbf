#!/usr/bin/env python3
"""Writes benchmark files for the Java properties and dotenv readers.

"config" writes the configuration of generate.py (same seed, same content)
with every leaf as one line: properties keys are the dotted paths, which the
reader nests again; dotenv keys are the same paths, flat. List elements get
their index as the last path element.

"references" writes a file whose expansion work grows with its size: one
long value of a quarter of the file, spread over continued (properties) or
quoted multi-line (dotenv) lines, then entries under dotted keys whose
values alternately are exactly a reference to the long value, a reference
inside other text, and plain text. Twice the size means twice the long
value and twice the references, so the time stays linear only if the long
value is expanded once and shared.

usage: generate_lines.py {config,references} {properties,dotenv} OUTPUT [SIZE_MB]
"""
import re
import sys

import generate

REFERENCE_START = re.compile(r"\{?[A-Z0-9_]")


def text_form(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return repr(value)
    return str(value)


def leaves(tree):
    """(path, text) for every leaf of a JSON-like tree, in document order."""
    out = []
    pending = [((), tree)]
    while pending:
        path, node = pending.pop()
        if isinstance(node, dict):
            children = [(path + (key,), value) for key, value in node.items()]
        elif isinstance(node, list):
            children = [(path + (str(i),), value) for i, value in enumerate(node)]
            if not node:
                out.append((path, ""))
        else:
            out.append((path, text_form(node)))
            continue
        pending.extend(reversed(children))
    return out


def properties_key(path):
    key = ".".join(path).replace("\\", "\\\\")
    for c in " =:#!":
        key = key.replace(c, "\\" + c)
    return key


def properties_value(text):
    text = text.replace("\\", "\\\\").replace("\n", "\\n")
    return "\\" + text if text.startswith(" ") else text


def dotenv_value(text):
    out = []
    for i, c in enumerate(text):
        if c in "\\\"":
            out.append("\\" + c)
        elif c == "$" and REFERENCE_START.match(text, i + 1):
            out.append("\\$")  # would otherwise read as a reference
        elif c == "\n":
            out.append("\\n")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def write_config(form, out, size_mb):
    for path, text in leaves(generate.build(size_mb)):
        if form == "properties":
            out.write(f"{properties_key(path)}={properties_value(text)}\n")
        else:
            out.write(f"{'.'.join(path)}={dotenv_value(text)}\n")


def write_references(form, out, size_mb):
    size = size_mb * 1000 * 1000
    words = generate.WORDS
    # The long value: a quarter of the file in lines of about 80 bytes.
    line = " ".join(words[:11])
    lines = max(1, size // 4 // (len(line) + 4))
    if form == "properties":
        out.write("base=https://base.example.net\nlong=\\\n")
        out.write("".join(f"    {line}\\\n" for _ in range(lines - 1)) + f"    {line}\n")
    else:
        out.write("BASE=https://base.example.net\nLONG=\"\n")
        out.write("".join(f"{line}\n" for _ in range(lines - 1)) + f"{line}\"\n")
    written, index = size // 4, 0
    while written < size:
        key = f"group_{index // 1000:04d}.item_{index:07d}.value"
        kind = index % 3
        if form == "properties":
            value = ["${long}", f"${{base}}/{words[index % len(words)]}/{index}", f"plain {index}"][kind]
        else:
            value = ["$LONG", f"${{BASE}}/{words[index % len(words)]}/{index}", f"plain {index}"][kind]
        entry = f"{key}={value}\n"
        out.write(entry)
        written += len(entry)
        index += 1


def main():
    mode, form, output = sys.argv[1], sys.argv[2], sys.argv[3]
    size_mb = int(sys.argv[4]) if len(sys.argv) > 4 else 16
    if mode not in ("config", "references") or form not in ("properties", "dotenv"):
        sys.exit(__doc__)
    with open(output, "w", encoding="utf-8") as out:
        (write_config if mode == "config" else write_references)(form, out, size_mb)


if __name__ == "__main__":
    main()
