#!/usr/bin/env python3
"""Writes a synthetic QRP trace shaped like a DepQBF refutation, for timing
the proof readers: a header and prefix, axiom lines, then derived lines with
long literal lists and several parents each, an empty clause and "r UNSAT".

    scripts/gen_synthetic_trace.py --mb 220 -o /tmp/synthetic.qrp
"""
import argparse
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=220.0, help="approximate size in MB")
    ap.add_argument("--vars", type=int, default=20000)
    ap.add_argument("--axioms", type=int, default=50000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("-o", "--output", required=True)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    target = int(args.mb * 1e6)
    nvars = args.vars
    universal = set(range(1, nvars + 1, 7))

    def literal_list(k):
        vs = rng.sample(range(1, nvars + 1), k)
        return " ".join(str(v if rng.random() < 0.5 else -v) for v in vs)

    with open(args.output, "w", buffering=1 << 22) as out:
        written = 0

        def put(s):
            nonlocal written
            out.write(s)
            written += len(s)

        put("p qrp %d %d\n" % (nvars, args.axioms))
        blocks = [[], []]
        for v in range(1, nvars + 1):
            blocks[v in universal].append(v)
        for letter, vs in (("a", blocks[1]), ("e", blocks[0])):
            put("%s %s 0\n" % (letter, " ".join(map(str, vs))))
        ident = 0
        for _ in range(args.axioms):
            ident += 1
            put("%d %s 0 0\n" % (ident, literal_list(rng.randint(3, 5))))
        while written < target:
            ident += 1
            k = rng.randint(5, 40)
            np = rng.randint(2, 12)
            low = max(1, ident - 200000)
            parents = " ".join(str(rng.randint(low, ident - 1)) for _ in range(np))
            put("%d %s 0 %s 0\n" % (ident, literal_list(k), parents))
        ident += 1
        put("%d 0 %d %d 0\n" % (ident, ident - 1, ident - 2))
        put("r UNSAT\n")


if __name__ == "__main__":
    main()
