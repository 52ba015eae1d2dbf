#!/usr/bin/env python3
"""Writes a large, deterministic JSON configuration file for the store benchmark.

The file has the usual small sections (defaults, environments) and one large
section, "platform", with a stage per environment, each holding thousands of
service maps of text, numbers, booleans, lists and nested maps, a flat section
"catalog" of distinct keys per stage, written with
two-space indentation as configuration files usually are. Some text needs
escape decoding and some keys are in mixed case, as in real files.

usage: generate.py OUTPUT [SIZE_MB]
"""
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


def main():
    output = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    with open(output, "w", encoding="utf-8") as out:
        json.dump(build(size_mb), out, indent=2, ensure_ascii=False)
        out.write("\n")


if __name__ == "__main__":
    main()
