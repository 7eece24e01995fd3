#!/usr/bin/env python3
"""Writes a large valid refutation and its formula, for load tests of kelvorn.

The formula is a chain over existential x_0 .. x_n and y_1 .. y_n with one
universal u in the innermost block:

    (x_0), then for k = 1 .. n: (-x_(k-1) -y_k x_k) and (y_k u), then (-x_n)

and the trace derives, for every k: (y_k) by reducing u from (y_k u), then
(x_k) by a two-step resolution chain from (x_(k-1)), (-x_(k-1) -y_k x_k) and
(y_k); and one line outside the core, (-y_k x_k) from the first two. The last
line resolves (x_n) with (-x_n) to the empty clause. Five lines and two
clauses per step; the axiom lines are those of the matrix, in matrix order.

With --gap G the line ids run in steps of G, ending at --last-id (the default
4294967295 makes the ids sparse and near the largest 32-bit id); without it
they are 1, 2, 3, ...

    scripts/gen_load_trace.py --steps 2000000 -o /tmp/load
    scripts/gen_load_trace.py --steps 1000 --gap 1000000 -o /tmp/sparse

write /tmp/load.qrp and /tmp/load.qdimacs (never commit them).
"""
import argparse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--steps", type=int, required=True, help="chain length n")
    ap.add_argument("--gap", type=int, default=0, help="distance between line ids")
    ap.add_argument("--last-id", type=int, default=4294967295)
    ap.add_argument("-o", "--output", required=True, help="path without suffix")
    args = ap.parse_args()

    n = args.steps
    lines = 5 * n + 3
    if args.gap:
        first = args.last_id - (lines - 1) * args.gap
        if first < 1:
            ap.error("--gap too large for that many lines below --last-id")
    else:
        first, args.gap = 1, 1

    x = lambda k: 1 + k            # x_0 .. x_n
    y = lambda k: n + 1 + k        # y_1 .. y_n
    u = 2 * n + 2
    variables = u

    with open(args.output + ".qdimacs", "w", buffering=1 << 22) as f:
        f.write("p cnf %d %d\n" % (variables, 2 * n + 2))
        f.write("e %s 0\n" % " ".join(str(v) for v in range(1, u)))
        f.write("a %d 0\n" % u)
        f.write("%d 0\n" % x(0))
        for k in range(1, n + 1):
            f.write("%d %d %d 0\n%d %d 0\n" % (-x(k - 1), -y(k), x(k), y(k), u))
        f.write("%d 0\n" % -x(n))

    with open(args.output + ".qrp", "w", buffering=1 << 22) as p:
        ident = [first - args.gap]

        def line(text):
            ident[0] += args.gap
            p.write("%d %s\n" % (ident[0], text))
            return ident[0]

        p.write("p qrp %d %d\n" % (variables, 2 * n + 2))
        p.write("e %s 0\n" % " ".join(str(v) for v in range(1, u)))
        p.write("a %d 0\n" % u)
        previous = line("%d 0 0" % x(0))
        for k in range(1, n + 1):
            step = line("%d %d %d 0 0" % (-x(k - 1), -y(k), x(k)))
            pair = line("%d %d 0 0" % (y(k), u))
            unit = line("%d 0 %d 0" % (y(k), pair))
            line("%d %d 0 %d %d 0" % (-y(k), x(k), previous, step))  # outside the core
            previous = line("%d 0 %d %d %d 0" % (x(k), previous, step, unit))
        last = line("%d 0 0" % -x(n))
        empty = line("0 %d %d 0" % (previous, last))
        p.write("r UNSAT\n")
        assert ident[0] == first + (lines - 1) * args.gap, (ident[0], lines)
        assert empty == ident[0]


if __name__ == "__main__":
    main()
