#!/usr/bin/env python3
"""Writes the QDIMACS formulas the benchmark runs DepQBF on.

Families:
  kbkf --t T            Kleine Buening-Karpinski-Floegel formula (false);
                        plain Q-resolution refutations grow as 2^T.
  kbkf --t T --negate   a CNF of its negation (true): the dual prefix plus
                        one innermost existential variable per clause.
  random --seed S --vars N --ratio R [--blocks B]
                        2 to 5 alternating blocks (innermost existential),
                        round(R*N) clauses of four distinct variables, one
                        of them universal, the innermost one existential.

Deterministic: the same arguments give the same bytes.
"""
import argparse
import random
import sys


def kbkf(t):
    """Prefix blocks and clauses of KBKF(t)."""
    d = lambda i: 1 if i == 0 else 3 * i - 1
    e = lambda i: 3 * i
    x = lambda i: 3 * i + 1
    f = lambda i: 3 * t + 1 + i
    blocks = [("e", [d(0), d(1), e(1)])]
    for i in range(1, t + 1):
        blocks.append(("a", [x(i)]))
        if i < t:
            blocks.append(("e", [d(i + 1), e(i + 1)]))
    blocks.append(("e", [f(i) for i in range(1, t + 1)]))
    clauses = [[-d(0)], [d(0), -d(1), -e(1)]]
    for i in range(1, t):
        clauses.append([d(i), -x(i), -d(i + 1), -e(i + 1)])
        clauses.append([e(i), x(i), -d(i + 1), -e(i + 1)])
    tail = [-f(i) for i in range(1, t + 1)]
    clauses.append([d(t), -x(t)] + tail)
    clauses.append([e(t), x(t)] + tail)
    for i in range(1, t + 1):
        clauses.append([x(i), f(i)])
        clauses.append([-x(i), f(i)])
    return 4 * t + 1, blocks, clauses


def random_qbf(seed, nvars, ratio, nblocks):
    rng = random.Random(seed)
    if nblocks is None:
        nblocks = rng.randint(2, 5)
    # Innermost block existential; the quantifiers alternate outwards.
    quants = ["e" if (nblocks - 1 - i) % 2 == 0 else "a" for i in range(nblocks)]
    # Every block gets at least a quarter of an even share, so that no
    # block is too small for the clauses' distinct existential literals.
    least = max(3, nvars // (4 * nblocks))
    slack = nvars - least * nblocks
    assert slack >= 0, "too few variables for the blocks"
    cuts = sorted(rng.randint(0, slack) for _ in range(nblocks - 1))
    bounds = [0] + [c + least * (i + 1) for i, c in enumerate(cuts)] + [nvars]
    blocks = [(quants[i], list(range(bounds[i] + 1, bounds[i + 1] + 1)))
              for i in range(nblocks)]
    universal = [v for q, vs in blocks if q == "a" for v in vs]
    existential = [v for q, vs in blocks if q == "e" for v in vs]
    clauses = []
    for _ in range(round(ratio * nvars)):
        u = rng.choice(universal)
        # The innermost literal must be existential: pick it beyond u.
        deeper = [v for v in existential if v > u]
        if not deeper:
            deeper = existential
        inner = rng.choice(deeper)
        rest = set()
        while len(rest) < 2:
            v = rng.choice(existential)
            if v != inner:
                rest.add(v)
        vs = [u, inner] + sorted(rest)
        clauses.append([v if rng.random() < 0.5 else -v for v in vs])
    return nvars, blocks, clauses


def negate(nvars, blocks, clauses):
    """Prefix dualised, one selector s_j per clause j:
    s_j -> all literals of clause j are false, and some s_j is true."""
    dual = [("a" if q == "e" else "e", vs) for q, vs in blocks]
    sel = list(range(nvars + 1, nvars + 1 + len(clauses)))
    if dual[-1][0] == "e":
        dual[-1] = ("e", dual[-1][1] + sel)
    else:
        dual.append(("e", sel))
    out = []
    for s, c in zip(sel, clauses):
        for lit in c:
            out.append([-s, -lit])
    out.append(sel[:])
    return nvars + len(clauses), dual, out


def write(out, header, nvars, blocks, clauses):
    out.write("c gen_formula.py %s\n" % header)
    out.write("p cnf %d %d\n" % (nvars, len(clauses)))
    for q, vs in blocks:
        if vs:
            out.write("%s %s 0\n" % (q, " ".join(map(str, vs))))
    for c in clauses:
        out.write(" ".join(map(str, c)) + " 0\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("family", choices=["kbkf", "random"])
    ap.add_argument("--t", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--vars", type=int, default=100)
    ap.add_argument("--ratio", type=float, default=2.7)
    ap.add_argument("--blocks", type=int)
    ap.add_argument("--negate", action="store_true")
    ap.add_argument("-o", "--output")
    a = ap.parse_args()
    if a.family == "kbkf":
        f = kbkf(a.t)
    else:
        f = random_qbf(a.seed, a.vars, a.ratio, a.blocks)
    if a.negate:
        f = negate(*f)
    if a.family == "kbkf":
        header = "kbkf --t %d" % a.t
    else:
        header = "random --seed %d --vars %d --ratio %g" % (a.seed, a.vars, a.ratio)
        if a.blocks is not None:
            header += " --blocks %d" % a.blocks
    if a.negate:
        header += " --negate"
    if a.output:
        with open(a.output, "w") as out:
            write(out, header, *f)
    else:
        write(sys.stdout, header, *f)


if __name__ == "__main__":
    main()
