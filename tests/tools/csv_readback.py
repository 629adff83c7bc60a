#!/usr/bin/env python3
"""Checks a CSV written by rwytoll-export against the fixed-column file it came from.

    csv_readback.py period|summary FIXED_FILE CSV_FILE

Cuts every line of FIXED_FILE at the columns of its kind, independently of the C++ code, and
compares each field with the cell that Python's csv module reads back: the airport code as text, a
field of asterisks as an empty cell, NaN and the infinities as such, and every other field as the
same number. Prints the first differences and exits 1 when there are any, else prints the number
of cells compared and exits 0.
"""
import csv
import math
import sys

# (width, kind) of every field in order; kind is 'A', 'I' or 'F'.
KINDS = {
    "period": [(3, "A")] + [(3, "I")] * 3 + [(2, "I")] + [(6, "F")] * 3 + [(10, "F")] * 52,
    "summary": [(3, "A")] + [(11, "F")] * 7 + [(7, "F")] * 2 + [(10, "F")] * 3 + [(6, "F")] * 2
               + [(8, "F")] * 48,
}


def fixed_records(path):
    with open(path, "rb") as f:
        data = f.read().decode("ascii")
    lines = data.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def same(field, kind, cell):
    """True when the CSV cell holds what the fixed field shows."""
    if kind == "A":
        return cell == field
    if field and set(field) == {"*"}:
        return cell == ""
    text = field.strip()
    try:
        value = float(cell)  # NaN, inf and -inf are read by float() as well
    except ValueError:
        return False
    if text == "NaN":
        return math.isnan(value)
    if text in ("Infinity", "-Infinity"):
        return value == (math.inf if text == "Infinity" else -math.inf)
    expected = int(text) if kind == "I" else float(text)
    return value == expected and (kind == "F" or cell == str(expected))


def main(argv):
    if len(argv) != 4 or argv[1] not in KINDS:
        print(__doc__, file=sys.stderr)
        return 2
    fields = KINDS[argv[1]]
    records = fixed_records(argv[2])
    with open(argv[3], newline="", encoding="ascii") as f:
        rows = list(csv.reader(f))
    problems = []
    if not rows or len(rows[0]) != len(fields):
        problems.append("the header row does not have %d names" % len(fields))
    body = rows[1:]
    if len(body) != len(records):
        problems.append("%d rows for %d lines" % (len(body), len(records)))
    cells = 0
    for n, (rec, row) in enumerate(zip(records, body), start=1):
        if len(row) != len(fields):
            problems.append("row %d has %d cells" % (n, len(row)))
            continue
        col = 0
        for k, (width, kind) in enumerate(fields):
            field = rec[col:col + width]
            col += width
            cells += 1
            if not same(field, kind, row[k]):
                problems.append("line %d, field %d (%s): %r in the file, %r in the CSV"
                                % (n, k + 1, rows[0][k], field, row[k]))
    for p in problems[:20]:
        print(p)
    if problems:
        return 1
    print("%d cells agree" % cells)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
