#!/usr/bin/env python3
r"""Writes a large, deterministic JSON configuration file for the benchmarks,
in one of several shapes, each about SIZE_MB megabytes:

  platform  the usual small sections (defaults, environments), one large
            section "platform" with a stage per environment, each holding
            thousands of service maps of text, numbers, booleans, lists and
            nested maps, a flat section "catalog" of distinct keys per stage
            and an unselected "audit" list. Some text needs escape decoding and
            some keys are in mixed case, as in real files. Selected with
            `-e dev -s platform,catalog`.
  output    one stage, defaults.dev, holds nearly the whole file as distinct
            keys key_N: short text (a third of it with $, ", \ or blanks),
            floats, booleans, lists of short texts and small maps. Nearly
            every leaf becomes an export line. `-e dev`.
  escape    most strings and a fifth of the keys need escape decoding (\n,
            \", \\, \u escapes of accented letters and of emoji as surrogate
            pairs); values often put an accented letter right before a
            character that the listing escapes. `-e dev -s secrets`.
  keys      many small maps of many short keys, a third of them in mixed case
            (so folding must copy them), repeated from map to map, so the
            listing is short while every key is folded. `-e dev`.
  deep      chains of maps nested 50 to 500 levels, a few values at each
            level, written one level per line without indentation. `-e dev`.

Everything but the platform shape is written as a stream, so its size is met
to within one entry. All shapes have lower-case section and stage names and
member names that stay unique in each object after folding.

usage: generate.py OUTPUT [SIZE_MB] [SHAPE]
"""
import itertools
import json
import random
import sys

WORDS = ("alpha beta gamma delta cache queue worker gateway ingest billing search "
         "report audit token session shard replica primary backup region zone "
         "throttle batch stream export import schedule retry timeout").split()
REGIONS = ["eu-west-1", "eu-central-1", "us-east-1", "us-west-2", "ap-south-1"]


def service(rng, index):
    name = f"svc-{index:06d}"
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14)))
    entry = {
        "host": f"{name}.internal.example.net",
        "port": rng.randint(1024, 65535),
        "enabled": rng.random() < 0.8,
        "weight": round(rng.random(), rng.randint(1, 6)),
        "timeoutMs": rng.choice([250, 500, 1000, 2500, 30000]),
        "tags": [rng.choice(WORDS) for _ in range(rng.randint(1, 4))] + [rng.choice(REGIONS)],
        "limits": {"cpu": f"{rng.randint(1, 16) * 250}m", "memory_mb": rng.randint(1, 64) * 128,
                   "burst": rng.random() < 0.3},
        "description": words.capitalize() + ".",
        "owner": f"team-{rng.choice(WORDS)}",
    }
    if index % 7 == 0:
        entry["retryPolicy"] = {"maxAttempts": rng.randint(1, 9), "backoff": "exponential",
                                "jitter": rng.random()}
    if index % 11 == 0:
        entry["path"] = f"C:\\data\\{name}\\logs"
    if index % 13 == 0:
        entry["motto"] = "caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u2014 ok"
    return entry


def build(size_mb):
    rng = random.Random(20240131)
    stages = ["dev", "test", "prod"]
    # The running estimate leaves out the indentation of nesting: scale it.
    target = size_mb * 1000 * 1000 * 0.815
    platform = {stage: {} for stage in stages}
    approx, index = 0, 0
    while approx < target * 0.8:
        stage = stages[index % 3]
        entry = service(rng, index)
        platform[stage][f"service_{index:06d}"] = entry
        approx += len(json.dumps(entry, indent=2)) + 40
        index += 1
    # A flat section of distinct keys: every entry becomes an export line.
    catalog = {stage: {} for stage in stages}
    while approx < target * 0.9:
        stage = stages[index % 3]
        key = f"item_{index:06d}"
        value = rng.choice([
            f"https://cdn.example.net/{rng.choice(WORDS)}/{index}?v=\"{rng.randint(1, 99)}\"",
            rng.randint(0, 10**9), rng.random() * 1000, rng.random() < 0.5,
            [rng.choice(WORDS) for _ in range(rng.randint(0, 4))], f"${{{rng.choice(WORDS)}}}",
        ])
        catalog[stage][key] = value
        approx += len(json.dumps({key: value}, indent=2)) + 8
        index += 1
    audit = []
    while approx < target:
        record = {"id": len(audit), "actor": rng.choice(WORDS), "ok": rng.random() < 0.9,
                  "at": f"2024-01-{rng.randint(1, 28):02d}T{rng.randint(0, 23):02d}:00:00Z"}
        audit.append(record)
        approx += len(json.dumps(record, indent=2)) + 6
    return {
        "defaults": {"dev": {"log_level": "debug", "region": "eu-west-1"},
                     "prod": {"log_level": "warn", "region": "eu-central-1"}},
        "environments": {stage: {"name": stage, "replicas": i + 1} for i, stage in enumerate(stages)},
        "platform": platform,
        "catalog": catalog,
        "audit": audit,
    }


# ---- Streamed shapes: a small document with placeholders where the large
# sections go, each filled member by member until its share of the size.

PLACEHOLDER = "@@section-{}@@"
ALNUM = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
PLAIN = ALNUM + "-./:_"


def short_text(rng, low=4, high=40):
    return "".join(rng.choice(PLAIN) for _ in range(rng.randint(low, high)))


def write_streamed(out, document, sections, size_bytes, indent=2):
    """Writes `document` as JSON with indentation; each placeholder string
    PLACEHOLDER.format(i) in it becomes an object whose members come from
    sections[i] = (share, members), members yielding (key JSON, value JSON)
    pairs, until the section has taken its share of size_bytes."""
    skeleton = json.dumps(document, indent=indent, ensure_ascii=False)
    fixed = len(skeleton.encode())
    for i, (share, members) in enumerate(sections):
        marker = '"' + PLACEHOLDER.format(i) + '"'
        before, skeleton = skeleton.split(marker, 1)
        out.write(before)
        line_start = before.rfind("\n") + 1
        pad = " " * (len(before) - len(before[line_start:].lstrip(" ")) - line_start + indent)
        budget = (size_bytes - fixed) * share
        out.write("{")
        used, first = 0, True
        for key, value in members:
            text = ("\n" if first else ",\n") + pad + key + ": " + value.replace("\n", "\n" + pad)
            out.write(text)
            used += len(text.encode())
            first = False
            if used >= budget:
                break
        out.write("\n" + pad[:-indent] + "}")
    out.write(skeleton + "\n")


def dumps(value, ascii_only=False):
    return json.dumps(value, indent=2, ensure_ascii=ascii_only)


# output: one stage that is nearly the whole file.

def output_text(rng):
    text = short_text(rng)
    if rng.random() < 1 / 3:
        at = rng.randint(0, len(text))
        text = text[:at] + rng.choice(["$", '"', "\\", " ", "${HOME}", "a b"]) + text[at:]
    return text


SHARED_FIELDS = ["host", "port", "user", "name", "path"]


def output_members(rng):
    for n in itertools.count():
        key = f"key_{n}"
        pick = rng.random()
        if pick < 0.5:
            value = output_text(rng)
        elif pick < 0.7:
            value = float(rng.randint(0, 10**6)) + rng.choice([0.0, 0.5])
        elif pick < 0.8:
            value = rng.random() < 0.5
        elif pick < 0.9:
            value = [short_text(rng, 2, 10) for _ in range(rng.randint(0, 6))]
        else:
            # Half the inner keys are the map's own, half shared by all maps,
            # so later maps replace the values of earlier ones.
            value = {}
            for j in range(rng.randint(1, 5)):
                inner = rng.choice(SHARED_FIELDS) if rng.random() < 0.5 else f"{key}_{j}"
                value[inner] = short_text(rng, 2, 16)
        yield json.dumps(key), dumps(value)


def shape_output(out, size_bytes, rng):
    document = {
        "defaults": {"dev": PLACEHOLDER.format(0), "prod": {"log_level": "warn"}},
        "environments": {"dev": {"name": "dev", "replicas": 1}},
    }
    write_streamed(out, document, [(1.0, output_members(rng))], size_bytes)


# escape: strings that need decoding everywhere.

ESCAPED_PIECES = ["\n", "\t", '"', "\\", "/", "\u00e9", "\u00fc\u00df", "\u20ac", "\U0001F600",
                  "\u00e9$", "\u00e9\"", "\u00e9\\", "\u00e9`", "caf\u00e9", "${VAR}"]


def escape_text(rng):
    parts = []
    for _ in range(rng.randint(1, 5)):
        parts.append(short_text(rng, 1, 8))
        parts.append(rng.choice(ESCAPED_PIECES))
    return "".join(parts)


def escape_key(name):
    """The key as JSON text; one key in five spells its "_" as \\u005f."""
    if sum(map(ord, name)) % 5 == 0:
        return '"' + name.replace("_", "\\u005f") + '"'
    return json.dumps(name)


def escape_members(rng, tag):
    for n in itertools.count():
        key = f"{tag}_{n}"
        pick = rng.random()
        if pick < 0.75:
            value = escape_text(rng)
        elif pick < 0.85:
            value = [escape_text(rng) for _ in range(rng.randint(1, 4))]
        elif pick < 0.95:
            value = {f"{key}_{j}": escape_text(rng) for j in range(rng.randint(1, 3))}
        else:
            value = rng.randint(0, 10**6) / 8
        text = dumps(value, ascii_only=True)
        if isinstance(value, dict):
            # Escape some inner keys too.
            for inner in value:
                text = text.replace(json.dumps(inner) + ":", escape_key(inner) + ":")
        yield escape_key(key), text


def shape_escape(out, size_bytes, rng):
    document = {
        "defaults": {"dev": PLACEHOLDER.format(0), "prod": {"log_level": "warn"}},
        "environments": {"dev": {"name": "dev"}},
        "secrets": {"dev": PLACEHOLDER.format(1), "prod": PLACEHOLDER.format(2)},
    }
    sections = [(0.5, escape_members(rng, "app")), (0.25, escape_members(rng, "secret")),
                (0.25, escape_members(rng, "other"))]
    write_streamed(out, document, sections, size_bytes)


# keys: many short keys in small maps, some in mixed case.

def short_key(rng):
    """One to six characters, a letter first; a third with capitals."""
    key = rng.choice("abcdefghijklmnopqrstuvwxyz") + "".join(
        rng.choice("abcdefghijklmnopqrstuvwxyz0123456789_") for _ in range(rng.randint(0, 5)))
    if rng.random() < 1 / 3:
        key = "".join(c.upper() if rng.random() < 0.5 else c for c in key)
    return key


def key_members(rng, groups):
    for n in itertools.count():
        members, seen, count = {}, set(), rng.randint(8, 40)
        while len(members) < count:
            key = short_key(rng)
            if key.lower() in seen:
                continue
            seen.add(key.lower())
            pick = rng.random()
            members[key] = (rng.randint(0, 9999) if pick < 0.4 else rng.random() < 0.5
                            if pick < 0.6 else short_text(rng, 1, 8))
        yield json.dumps(f"{groups}_{n}"), dumps(members)


def shape_keys(out, size_bytes, rng):
    stages = ["dev", "test", "prod"]
    document = {"defaults": {stage: PLACEHOLDER.format(i) for i, stage in enumerate(stages)},
                "environments": {"dev": {"name": "dev"}}}
    sections = [(1 / 3, key_members(rng, "Group")) for _ in stages]
    write_streamed(out, document, sections, size_bytes)


# deep: chains of nested maps.

def deep_chain(rng, chain):
    depth = rng.randint(50, 500)
    lines = []
    for level in range(depth):
        fields = []
        for i in range(rng.randint(1, 3)):
            # Half the names are the chain's own, half shared by all chains.
            name = f"c{chain}_d{level}_{i}" if rng.random() < 0.5 else f"level_{level}_{i}"
            value = short_text(rng, 2, 20) if rng.random() < 0.7 else rng.randint(0, 99999)
            fields.append(f"{json.dumps(name)}:{json.dumps(value)}")
        lines.append("{" + ",".join(fields) + ',"next":')
    lines.append("{\"end\":true" + "}" * (depth + 1))
    return "\n".join(lines)


def deep_members(rng):
    for n in itertools.count():
        yield json.dumps(f"chain_{n}"), deep_chain(rng, n)


def shape_deep(out, size_bytes, rng):
    document = {"defaults": {"dev": PLACEHOLDER.format(0)}, "environments": {"dev": {"name": "dev"}}}
    write_streamed(out, document, [(1.0, deep_members(rng))], size_bytes)


SHAPES = {"output": shape_output, "escape": shape_escape, "keys": shape_keys, "deep": shape_deep}


def main():
    output = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    shape = sys.argv[3] if len(sys.argv) > 3 else "platform"
    if shape != "platform" and shape not in SHAPES:
        sys.exit(f"unknown shape {shape}: platform, " + ", ".join(SHAPES))
    with open(output, "w", encoding="utf-8") as out:
        if shape == "platform":
            json.dump(build(size_mb), out, indent=2, ensure_ascii=False)
            out.write("\n")
        else:
            SHAPES[shape](out, size_mb * 1000 * 1000, random.Random(20240131))


if __name__ == "__main__":
    main()
