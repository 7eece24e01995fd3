#!/usr/bin/env python3
"""Times the check of initial terms against a large matrix.

A true formula of N two-literal clauses over 1000 existential variables and
a proof of truth from one initial term: with --miss the term hits no clause
(the run must stop at the first clause with its message), without it the
term hits every clause (one hint per clause, the run ends with OK).

    bench/initial_terms.py --kelvorn build/release/kelvorn --clauses 5000000
    bench/initial_terms.py --kelvorn build/release/kelvorn --clauses 5000000 --miss

The files go to a temporary directory, removed afterwards.
"""
import argparse
import os
import subprocess
import tempfile
import time


def write_case(directory, clauses, miss):
    variables = 1000
    prefix = "e " + " ".join(str(v) for v in range(1, variables + 1)) + " 0\n"
    formula = os.path.join(directory, "t.qdimacs")
    proof = os.path.join(directory, "t.qrp")
    with open(formula, "w") as f:
        f.write("p cnf %d %d\n%s" % (variables, clauses, prefix))
        for k in range(clauses):
            a = 2 + k % (variables - 1)
            if miss:
                f.write("%d %d 0\n" % (a, 2 + (7 * k) % (variables - 1)))
            else:
                f.write("1 %d 0\n" % a)
    with open(proof, "w") as f:
        f.write("p qrp %d 2\n%s1 1 0 0\n2 0 1 0\nr SAT\n" % (variables, prefix))
    return proof, formula


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvorn", required=True)
    ap.add_argument("--clauses", type=int, default=5000000)
    ap.add_argument("--miss", action="store_true")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        proof, formula = write_case(d, a.clauses, a.miss)
        best = None
        for _ in range(a.runs):
            start = time.monotonic()
            r = subprocess.run([a.kelvorn, "-q", proof, formula],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            elapsed = time.monotonic() - start
            best = elapsed if best is None else min(best, elapsed)
        print("%d clauses, term %s: exit %d, best of %d runs %.2f s"
              % (a.clauses, "missing all" if a.miss else "hitting all",
                 r.returncode, a.runs, best))
        print(r.stdout.decode(errors="replace").strip())


if __name__ == "__main__":
    main()
