#!/usr/bin/env python3
"""Writes the benchmark configuration of generate.py as block-style YAML.

The data is generate.build's, written with two-space indentation. Text is
written plain where that still reads back as text, otherwise (and for a
share of the plain-safe text too) in single or double quotes; short lists of
scalars are flow sequences, the audit records a block sequence of mappings.

usage: generate_yaml.py OUTPUT [SIZE_MB]
"""
import re
import sys

import generate

# Starts with a letter and holds nothing YAML would read as structure, so it
# stays text by every resolver rule (no number, date, boolean or null starts
# with a letter in these spellings).
PLAIN_SAFE = re.compile(r"[A-Za-z][A-Za-z0-9 ._/-]*")
NOT_TEXT = {"true", "True", "TRUE", "false", "False", "FALSE", "null", "Null", "NULL"}


def double_quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def single_quoted(text):
    return "'" + text.replace("'", "''") + "'"


class Writer:
    def __init__(self, out):
        self.out = out
        self.count = 0

    def text(self, value):
        self.count += 1
        plain = (PLAIN_SAFE.fullmatch(value) and value not in NOT_TEXT
                 and not value.endswith(" "))
        if plain and self.count % 3:
            return value
        if "\n" not in value and self.count % 2:
            return single_quoted(value)
        return double_quoted(value)

    def scalar(self, value):
        if isinstance(value, bool):
            return "true" if value else "false"
        if isinstance(value, (int, float)):
            return repr(value)
        return self.text(value)

    def key(self, key):
        return key if PLAIN_SAFE.fullmatch(key) and key not in NOT_TEXT else double_quoted(key)

    def value_after_key(self, value, indent):
        """Writes what follows "key:" on its line and below it."""
        if isinstance(value, dict) and value:
            self.out.write("\n")
            self.mapping(value, indent + 2)
        elif isinstance(value, list) and value and isinstance(value[0], dict):
            self.out.write("\n")
            self.sequence(value, indent + 2)
        elif isinstance(value, list):
            self.out.write(" [" + ", ".join(self.scalar(v) for v in value) + "]\n")
        elif isinstance(value, dict):
            self.out.write(" {}\n")
        else:
            self.out.write(" " + self.scalar(value) + "\n")

    def mapping(self, mapping, indent):
        pad = " " * indent
        for key, value in mapping.items():
            self.out.write(pad + self.key(key) + ":")
            self.value_after_key(value, indent)

    def sequence(self, items, indent):
        pad = " " * indent
        for item in items:  # mappings of scalars (the audit records)
            first = True
            for key, value in item.items():
                self.out.write((pad + "- " if first else pad + "  ") + self.key(key) + ":")
                self.value_after_key(value, indent + 2)
                first = False


def main():
    output = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 17
    with open(output, "w", encoding="utf-8") as out:
        # Without braces, commas and most quotes YAML takes about 0.7 of the
        # JSON's size for the same data: ask for more data to reach the size.
        Writer(out).mapping(generate.build(size_mb * 1.4), 0)


if __name__ == "__main__":
    main()
