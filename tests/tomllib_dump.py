#!/usr/bin/env python3
"""Prints what Python's tomllib reads from TOML files, one line per node, in
the form toml_differential_test.cpp prints our reader's tree: for each file
named, "== FILE", then "error" if tomllib rejects it, else "ok" and the sorted
lines PATH<TAB>KIND<TAB>VALUE. Keys and text are hexadecimal UTF-8; times
keep microseconds."""
import datetime
import sys
import tomllib


def clock(value):
    return "%02d:%02d:%02d.%06d" % (value.hour, value.minute, value.second, value.microsecond)


def scalar(value):
    if isinstance(value, bool):
        return "bool", "true" if value else "false"
    if isinstance(value, int):
        return "int", str(value)
    if isinstance(value, float):
        return "float", "nan" if value != value else "%.17g" % value
    if isinstance(value, str):
        return "string", value.encode("utf-8").hex()
    if isinstance(value, datetime.datetime):
        text = value.date().isoformat() + "T" + clock(value.time())
        if value.tzinfo is None:
            return "localdatetime", text
        offset = int(value.utcoffset().total_seconds()) // 60
        return "datetime", "%s%+d" % (text, offset)
    if isinstance(value, datetime.date):
        return "date", value.isoformat()
    if isinstance(value, datetime.time):
        return "time", clock(value)
    raise TypeError(type(value))


def lines(document):
    out = []
    pending = [("", document)]
    while pending:
        path, value = pending.pop()
        if isinstance(value, dict):
            out.append("%s\ttable\t%d" % (path, len(value)))
            for key, item in value.items():
                pending.append((path + "." + key.encode("utf-8").hex(), item))
        elif isinstance(value, list):
            out.append("%s\tarray\t%d" % (path, len(value)))
            for index, item in enumerate(value):
                pending.append(("%s[%d]" % (path, index), item))
        else:
            out.append("%s\t%s\t%s" % ((path,) + scalar(value)))
    return sorted(out)


def dump(path):
    print("== " + path)
    with open(path, "rb") as source:
        data = source.read()
    try:
        document = tomllib.loads(data.decode("utf-8"))
    except (tomllib.TOMLDecodeError, UnicodeDecodeError):
        print("error")
        return
    print("ok")
    for line in lines(document):
        print(line)


def main():
    for path in sys.argv[1:]:
        dump(path)


if __name__ == "__main__":
    main()
