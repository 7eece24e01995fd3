#!/usr/bin/env python3
"""Deterministic generator of QDIMACS formulas for testing.

Families:
  random       --seed S [--vars N] [--ratio R] [--blocks B] [--k 3|4|mix] [--univ-lits U]
               prefix of 2 to 5 alternating blocks, innermost existential;
               round(R * N) clauses over distinct variables, each with at least
               two existential literals and an existential innermost literal.
               The defaults (50 variables, ratio 3.5, four literals of which one
               is universal) give about as many true as false formulas, and
               DepQBF needs hundreds to thousands of learned constraints for
               them; --univ-lits -1 picks 0 to k-2 universal literals per clause
  kbkf         --t T   Kleine Buening-Karpinski-Floegel formulas (false)
  qparity      --n N   QPARITY (false)
  lqparity     --n N   LQ-PARITY: every parity clause with z and with -z (false)
  eq           --n N   equality formulas (false)
  parity-true  --n N   forall x exists t: t_n = x_1 xor ... xor x_n (true)

Common options: --negate (a CNF of the negation: dual prefix plus one innermost
existential per clause; flips the truth value), --shuffle (clause and literal
order shuffled with --seed), -o FILE (default standard output).

The same arguments always give the same file: the random numbers come from
a built-in splitmix64 generator, not from the random module.
"""

import argparse
import sys

MASK64 = (1 << 64) - 1


class Rng:
    """splitmix64: small, fast, and identical on every Python version."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 0x2545F4914F6CDD1D) & MASK64

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def below(self, n):
        """Uniform integer in [0, n)."""
        return self.next64() % n

    def between(self, lo, hi):
        """Uniform integer in [lo, hi]."""
        return lo + self.below(hi - lo + 1)

    def sign(self):
        return 1 if self.next64() & 1 else -1

    def sample(self, items, k):
        pool = list(items)
        for i in range(k):
            j = i + self.below(len(pool) - i)
            pool[i], pool[j] = pool[j], pool[i]
        return pool[:k]

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


class Formula:
    """A prefix (list of (quantifier, [vars])) and a clause list."""

    def __init__(self, num_vars, prefix, clauses, comment):
        self.num_vars = num_vars
        self.prefix = [(q, vs) for q, vs in prefix if vs]
        self.clauses = clauses
        self.comment = comment

    def text(self):
        out = ["c " + line for line in self.comment]
        out.append("p cnf %d %d" % (self.num_vars, len(self.clauses)))
        for q, vs in self.prefix:
            out.append("%s %s 0" % (q, " ".join(map(str, vs))))
        for c in self.clauses:
            out.append(" ".join(map(str, c + [0])))
        return "\n".join(out) + "\n"


def alternating(count):
    """Quantifiers of `count` alternating blocks, the innermost existential."""
    return ["e" if (count - 1 - i) % 2 == 0 else "a" for i in range(count)]


def gen_random(args):
    rng = Rng(args.seed)
    n = args.vars
    blocks = args.blocks if args.blocks else rng.between(2, 5)
    quants = alternating(blocks)
    # Universal blocks get fewer variables than existential ones so that
    # universal reduction does not make every formula false at once.
    weights = [1 if q == "a" else 2 for q in quants]
    sizes = [max(1, n * w // sum(weights)) for w in weights]
    sizes[-1] += n - sum(sizes)
    if sizes[-1] < 2:
        raise SystemExit("gen_qbf: too few variables for %d blocks" % blocks)
    prefix, depth, v = [], {}, 1
    for b, (q, size) in enumerate(zip(quants, sizes)):
        vs = list(range(v, v + size))
        v += size
        prefix.append((q, vs))
        for x in vs:
            depth[x] = b
    exist = [x for q, vs in prefix if q == "e" for x in vs]
    univ = [x for q, vs in prefix if q == "a" for x in vs]
    innermost = prefix[-1][1]
    clauses = []
    for _ in range(int(round(args.ratio * n))):
        k = rng.between(3, 4) if args.k == "mix" else int(args.k)
        if args.univ_lits >= 0:
            u = args.univ_lits
        else:
            u = rng.between(0, k - 2)
        u = min(u, len(univ), k - 2)
        vars_ = rng.sample(univ, u) + rng.sample(exist, min(k - u, len(exist)))
        deepest = max(vars_, key=lambda x: depth[x])
        if deepest in univ:
            # keep the clause from being universally reducible: its innermost
            # literal is existential
            choices = [x for x in innermost if x not in vars_]
            vars_[-1] = choices[rng.below(len(choices))]
        vars_.sort()
        clauses.append([x * rng.sign() for x in vars_])
    comment = ["family random seed=%d vars=%d ratio=%g blocks=%d" % (args.seed, n, args.ratio, blocks)]
    return Formula(n, prefix, clauses, comment)


def gen_kbkf(args):
    t = args.t
    if t < 1:
        raise SystemExit("gen_qbf: kbkf needs --t >= 1")
    # variables: d_0, then d_i, e_i, x_i per level, then f_1..f_t
    d = {0: 1}
    e, x, f = {}, {}, {}
    v = 2
    for i in range(1, t + 1):
        d[i], e[i], x[i] = v, v + 1, v + 2
        v += 3
    for i in range(1, t + 1):
        f[i] = v
        v += 1
    prefix = [("e", [d[0], d[1], e[1]])]
    for i in range(1, t + 1):
        prefix.append(("a", [x[i]]))
        if i < t:
            prefix.append(("e", [d[i + 1], e[i + 1]]))
    prefix.append(("e", [f[i] for i in range(1, t + 1)]))
    clauses = [[-d[0]], [d[0], -d[1], -e[1]]]
    for i in range(1, t):
        clauses.append([d[i], x[i], -d[i + 1], -e[i + 1]])
        clauses.append([e[i], -x[i], -d[i + 1], -e[i + 1]])
    fs = [-f[i] for i in range(1, t + 1)]
    clauses.append([d[t], x[t]] + fs)
    clauses.append([e[t], -x[t]] + fs)
    for i in range(1, t + 1):
        clauses.append([x[i], f[i]])
        clauses.append([-x[i], f[i]])
    return Formula(v - 1, prefix, clauses, ["family kbkf t=%d (false)" % t])


def xor_clauses(a, b, c):
    """Clauses of c <-> a xor b."""
    return [[-a, -b, -c], [a, b, -c], [-a, b, c], [a, -b, c]]


def gen_parity(args, doubled):
    n = args.n
    if n < 2:
        raise SystemExit("gen_qbf: parity needs --n >= 2")
    xs = list(range(1, n + 1))
    z = n + 1
    ts = {i: n + i for i in range(2, n + 1)}  # t_i = x_1 xor ... xor x_i
    ts[1] = xs[0]
    clauses = []
    for i in range(2, n + 1):
        for c in xor_clauses(ts[i - 1], xs[i - 1], ts[i]):
            if doubled:
                clauses.append(c + [z])
                clauses.append(c + [-z])
            else:
                clauses.append(c)
    clauses.append([z, ts[n]])
    clauses.append([-z, -ts[n]])
    prefix = [("e", xs), ("a", [z]), ("e", [ts[i] for i in range(2, n + 1)])]
    name = "lqparity" if doubled else "qparity"
    return Formula(2 * n, prefix, clauses, ["family %s n=%d (false)" % (name, n)])


def gen_eq(args):
    n = args.n
    xs = list(range(1, n + 1))
    us = list(range(n + 1, 2 * n + 1))
    ts = list(range(2 * n + 1, 3 * n + 1))
    clauses = []
    for i in range(n):
        clauses.append([xs[i], us[i], -ts[i]])
        clauses.append([-xs[i], -us[i], -ts[i]])
    clauses.append(list(ts))
    prefix = [("e", xs), ("a", us), ("e", ts)]
    return Formula(3 * n, prefix, clauses, ["family eq n=%d (false)" % n])


def gen_parity_true(args):
    n = args.n
    xs = list(range(1, n + 1))
    ts = list(range(n + 1, 2 * n + 1))
    clauses = [[-xs[0], ts[0]], [xs[0], -ts[0]]]
    for i in range(1, n):
        clauses += xor_clauses(ts[i - 1], xs[i], ts[i])
    prefix = [("a", xs), ("e", ts)]
    return Formula(2 * n, prefix, clauses, ["family parity-true n=%d (true)" % n])


def negate(formula):
    """CNF of the negation: dual prefix, a fresh innermost existential t_j per
    clause with t_j -> not C_j, and the clause t_1 or ... or t_m."""
    declared = {x for _, vs in formula.prefix for x in vs}
    free = [x for x in range(1, formula.num_vars + 1) if x not in declared]
    prefix = []
    if free:
        prefix.append(("a", free))  # free means outermost existential, so here universal
    prefix += [("a" if q == "e" else "e", vs) for q, vs in formula.prefix]
    base = formula.num_vars
    ts = list(range(base + 1, base + len(formula.clauses) + 1))
    prefix.append(("e", ts))
    clauses = []
    for t, c in zip(ts, formula.clauses):
        for lit in c:
            clauses.append([-t, -lit])
    clauses.append(list(ts))
    merged = []
    for q, vs in prefix:
        if merged and merged[-1][0] == q:
            merged[-1] = (q, merged[-1][1] + vs)
        else:
            merged.append((q, vs))
    comment = formula.comment + ["negated"]
    return Formula(base + len(ts), merged, clauses, comment)


def shuffle(formula, seed):
    rng = Rng(seed ^ 0x5DEECE66D)
    clauses = [list(c) for c in formula.clauses]
    for c in clauses:
        rng.shuffle(c)
    rng.shuffle(clauses)
    formula.clauses = clauses
    formula.comment = formula.comment + ["shuffled seed=%d" % seed]
    return formula


def main(argv):
    parser = argparse.ArgumentParser(description="Deterministic QDIMACS generator")
    parser.add_argument("family", choices=["random", "kbkf", "qparity", "lqparity", "eq", "parity-true"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--vars", type=int, default=50)
    parser.add_argument("--ratio", type=float, default=3.5)
    parser.add_argument("--blocks", type=int, default=0, help="2 to 5; default from the seed")
    parser.add_argument("--k", default="4", choices=["3", "4", "mix"])
    parser.add_argument("--univ-lits", type=int, default=1)
    parser.add_argument("--t", type=int, default=3)
    parser.add_argument("--n", type=int, default=4)
    parser.add_argument("--negate", action="store_true")
    parser.add_argument("--shuffle", action="store_true")
    parser.add_argument("-o", "--output", default="-")
    args = parser.parse_args(argv)
    if args.blocks and not 2 <= args.blocks <= 5:
        parser.error("--blocks must be 2 to 5")

    makers = {
        "random": gen_random,
        "kbkf": gen_kbkf,
        "qparity": lambda a: gen_parity(a, False),
        "lqparity": lambda a: gen_parity(a, True),
        "eq": gen_eq,
        "parity-true": gen_parity_true,
    }
    formula = makers[args.family](args)
    if args.shuffle:
        formula = shuffle(formula, args.seed)
    if args.negate:
        formula = negate(formula)
    shown = [a for i, a in enumerate(argv)
             if a not in ("-o", "--output") and (i == 0 or argv[i - 1] not in ("-o", "--output"))]
    formula.comment = ["gen_qbf.py " + " ".join(shown)] + formula.comment
    text = formula.text()
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w") as out:
            out.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
