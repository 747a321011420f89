#!/usr/bin/env python3
"""Reads a history export back with Python's csv module and compares every field with what the
writer was given: usage csv_round_trip.py <writer program> <work directory>."""
import csv
import json
import subprocess
import sys

HEADER = ["time", "app", "direction", "protocol", "host", "address", "port", "network", "route",
          "result", "reason", "bytes_in", "bytes_out"]


def main():
    writer, workdir = sys.argv[1], sys.argv[2]
    subprocess.run([writer, workdir], check=True)
    with open(f"{workdir}/history.csv", "rb") as raw:
        data = raw.read()
    assert not data.startswith(b"\xef\xbb\xbf"), "no byte-order mark"
    assert data.endswith(b"\n"), "the last line ends with a line feed"
    with open(f"{workdir}/history.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    with open(f"{workdir}/expected.json", encoding="utf-8") as f:
        expected = [json.loads(line) for line in f]
    if rows[0] != HEADER:
        sys.exit(f"header: {rows[0]!r}")
    rows = rows[1:]
    if len(rows) != len(expected):
        sys.exit(f"{len(rows)} rows read back, {len(expected)} written")
    for n, (got, want) in enumerate(zip(rows, expected)):
        if got != want:
            sys.exit(f"row {n}: read {got!r}, wrote {want!r}")
    print(f"{len(rows)} rows read back with the same fields")


if __name__ == "__main__":
    main()
