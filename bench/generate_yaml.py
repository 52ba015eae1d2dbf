#!/usr/bin/env python3
"""Writes a large, deterministic block-style YAML configuration file for the
benchmarks, in one of five shapes, each about SIZE_MB megabytes:

  platform  generate.build's configuration (sections defaults, environments,
            platform, catalog, audit). `-e dev -s platform,catalog`.
  output    one stage, defaults.dev, holds nearly the whole file: about a
            million leaves of short text (a third with $, ", \\ or blanks),
            floats, booleans, short lists and small maps, as generate.py's
            output shape. `-e dev`.
  keys      many small maps of short keys, a third in mixed case, as
            generate.py's keys shape, in three stages. `-e dev`.
  deep      chains of maps nested 10 to 100 levels, a few values at each.
            `-e dev`.
  long      texts of 2 to 20 KB holding $, quotes, backslashes and
            backquotes, written plain, single-quoted, double-quoted or as
            literal blocks. `-e dev`.

Text is written plain where that still reads back as text, otherwise (and
for a share of the plain-safe text too) in single or double quotes; short
lists of scalars are flow sequences, the audit records a block sequence of
mappings. Two-space indentation. Streamed shapes stop within one member of
their size.

usage: generate_yaml.py OUTPUT [SIZE_MB] [SHAPE]   defaults: 17 MB, platform
"""
import json
import random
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
        self.written = 0

    def write(self, text):
        self.out.write(text)
        self.written += len(text)  # the generated text is ASCII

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
        if isinstance(value, LongText):
            self.write(value.written(indent + 2) + "\n")
        elif isinstance(value, dict) and value:
            self.write("\n")
            self.mapping(value, indent + 2)
        elif isinstance(value, list) and value and isinstance(value[0], dict):
            self.write("\n")
            self.sequence(value, indent + 2)
        elif isinstance(value, list):
            self.write(" [" + ", ".join(self.scalar(v) for v in value) + "]\n")
        elif isinstance(value, dict):
            self.write(" {}\n")
        else:
            self.write(" " + self.scalar(value) + "\n")

    def member(self, key, value, indent):
        self.write(" " * indent + self.key(key) + ":")
        self.value_after_key(value, indent)

    def mapping(self, mapping, indent):
        for key, value in mapping.items():
            self.member(key, value, indent)

    def sequence(self, items, indent):
        pad = " " * indent
        for item in items:  # mappings of scalars (the audit records)
            first = True
            for key, value in item.items():
                self.write((pad + "- " if first else pad + "  ") + self.key(key) + ":")
                self.value_after_key(value, indent + 2)
                first = False

    def streamed(self, members, indent, budget):
        """Writes members (key, value) at `indent` until `budget` bytes."""
        start = self.written
        for key, value in members:
            self.member(key, value, indent)
            if self.written - start >= budget:
                break


# ---- long: texts of 2 to 20 KB.

LONG_PIECES = ["$HOME", "${PATH}", '"quoted"', "it's", "C:\\temp\\x", "`date`", "a\\b",
               "50$", "\\n", "say \"hi\"", "back`tick"]


class LongText:
    """A long text and the style it is written in, chosen from its number."""

    def __init__(self, rng, number):
        words = []
        size = rng.randint(2000, 20000)
        length = 0
        while length < size:
            word = (rng.choice(LONG_PIECES) if rng.random() < 0.15
                    else rng.choice(generate.WORDS))
            words.append(word)
            length += len(word) + 1
        self.text = "Begin " + " ".join(words)
        self.style = number % 4

    def written(self, indent):
        if self.style == 0:  # plain: the pieces hold no ": ", " #" or flow indicator at a start
            return " " + self.text
        if self.style == 1:
            return " " + single_quoted(self.text)
        if self.style == 2:
            return " " + double_quoted(self.text)
        # A literal block of lines of about 100 bytes.
        pad, lines, line = " " * indent, [], []
        for word in self.text.split(" "):
            line.append(word)
            if sum(map(len, line)) > 100:
                lines.append(" ".join(line))
                line = []
        lines.append(" ".join(line))
        return " |-\n" + "\n".join(pad + line for line in lines)


def long_members(rng):
    number = 0
    while True:
        yield f"text_{number}", LongText(rng, number)
        number += 1


# ---- deep: chains of nested maps.

def deep_chain(rng, chain):
    top = {}
    level_map = top
    for level in range(rng.randint(10, 100)):
        for i in range(rng.randint(1, 3)):
            # Half the names are the chain's own, half shared by all chains.
            name = f"c{chain}_d{level}_{i}" if rng.random() < 0.5 else f"level_{level}_{i}"
            level_map[name] = (generate.short_text(rng, 2, 20) if rng.random() < 0.7
                               else rng.randint(0, 99999))
        level_map["next"] = {}
        level_map = level_map["next"]
    level_map["end"] = True
    return top


def deep_members(rng):
    chain = 0
    while True:
        yield f"chain_{chain}", deep_chain(rng, chain)
        chain += 1


def from_json(members):
    """generate.py's streamed members (key JSON, value JSON) as values."""
    for key, value in members:
        yield json.loads(key), json.loads(value)


def write_stage_shape(writer, size_bytes, stages):
    """defaults with the streamed stages [(name, share, members)], then a
    small environments section."""
    writer.write("defaults:\n")
    for name, share, members in stages:
        writer.write(f"  {name}:\n")
        writer.streamed(members, 4, size_bytes * share)
    if "prod" not in [name for name, _, _ in stages]:
        writer.write("  prod:\n    log_level: warn\n")
    writer.write("environments:\n  dev:\n    name: dev\n    replicas: 1\n")


def main():
    output = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 17
    shape = sys.argv[3] if len(sys.argv) > 3 else "platform"
    size_bytes = size_mb * 1000 * 1000
    rng = random.Random(20240131)
    with open(output, "w", encoding="utf-8") as out:
        writer = Writer(out)
        if shape == "platform":
            # Without braces, commas and most quotes YAML takes about 0.7 of
            # the JSON's size for the same data: ask for more data.
            writer.mapping(generate.build(size_mb * 1.4), 0)
        elif shape == "output":
            write_stage_shape(writer, size_bytes, [("dev", 1.0, from_json(
                generate.output_members(rng)))])
        elif shape == "keys":
            write_stage_shape(writer, size_bytes, [
                (stage, 1 / 3, from_json(generate.key_members(rng, "Group")))
                for stage in ("dev", "test", "prod")])
        elif shape == "deep":
            write_stage_shape(writer, size_bytes, [("dev", 1.0, deep_members(rng))])
        elif shape == "long":
            write_stage_shape(writer, size_bytes, [("dev", 1.0, long_members(rng))])
        else:
            sys.exit(f"unknown shape {shape}: platform, output, keys, deep or long")


if __name__ == "__main__":
    main()
