#!/usr/bin/env python3
"""Converts a QRP trace into the Zorv trace format.

    qrp_to_zorv.py IN.qrp [-o OUT.zorv]

Comment lines, the header line and the result line are dropped; prefix lines
are kept as they are; every proof line "id literals 0 parents 0" becomes
"id type literals 0 parents 0" with type 1 (term) when the result line says
SAT and 0 (clause) otherwise. Blank lines are dropped.
"""

import argparse
import sys


def convert(text):
    lines = text.splitlines()
    result = next((l for l in reversed(lines) if l[:1] in ("r", "R")), "")
    kind = "1" if result.strip().lower() == "r sat" else "0"
    out = []
    in_prefix = True
    for line in lines:
        head = line[:1]
        if head in ("c", "p") and in_prefix:
            continue
        if head in ("a", "e") and in_prefix:
            out.append(line)
            continue
        in_prefix = False
        if head in ("r", "R"):
            break
        tokens = line.split()
        if not tokens:
            continue
        out.append(" ".join([tokens[0], kind] + tokens[1:]))
    return "\n".join(out) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("-o", "--output", default="-")
    args = parser.parse_args(argv)
    with open(args.input) as f:
        text = convert(f.read())
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
