#!/usr/bin/env python3
"""Output identity: kelvorn's five output files, byte for byte, against a
stored list of hashes, so that an optimisation can show it changed no byte.

    bench/output_identity.py            compare with bench/reference_hashes.txt
    bench/output_identity.py --update   rewrite the list from this checkout

Run --update on the code before the optimisation, then the plain command on
the code after it. Runs every QRP trace of the shared corpus (top level and
derived/, not real/) and every Zorv trace of corpus-zorv, each with its
formula, with and without -a, in a scratch folder under a relative name, so that no path enters
the outputs. For each run the list holds the exit status and the SHA-256 of
.cnf, .rup, .grat, .qrat and .cert ("absent" for a file not left behind).

Exit status: 0 all identical, 1 some output differs, 2 nothing to compare
(kelvorn does not build, or there is no reference list yet).
"""
import argparse
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REFERENCE = os.path.join(REPO, "bench", "reference_hashes.txt")
BUILD = os.path.join(REPO, "build", "bench", "kelvorn")
SUFFIXES = [".cnf", ".rup", ".grat", ".qrat", ".cert"]


def corpus_pairs(shared):
    pairs = []
    for pattern in ("corpus/*.qrp", "corpus/derived/*.qrp", "corpus-zorv/*.zorv"):
        for trace in sorted(glob.glob(os.path.join(shared, pattern))):
            formula = os.path.splitext(trace)[0] + ".qdimacs"
            if os.path.exists(formula):
                label = os.path.relpath(trace, shared)
                pairs.append((label, trace, formula))
    return pairs


def build_kelvorn():
    # The benchmark's build folder; other settings in its cache stay as
    # bench/run_bench.py left them, only the kelvorn target is built.
    subprocess.run(["cmake", "-S", REPO, "-B", BUILD, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    r = subprocess.run(["ninja", "-C", BUILD, "kelvorn"], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    path = os.path.join(BUILD, "kelvorn")
    if r.returncode != 0 or not os.path.exists(path):
        print("\n".join(r.stdout.strip().splitlines()[-5:]))
        return None
    return path


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# Each pair runs with the default certificate writer and with the AND-gate
# one, which is meant to write the same bytes through other code.
VARIANTS = [("", []), ("[-a]", ["-a"])]


def run_one(kelvorn, label, options, trace, formula, scratch, timeout):
    """Lines of the hash list for one pair and one set of options."""
    work = tempfile.mkdtemp(dir=scratch)
    name = os.path.basename(trace)
    shutil.copy(trace, os.path.join(work, name))
    shutil.copy(formula, os.path.join(work, "formula.qdimacs"))
    try:
        r = subprocess.run([kelvorn] + options + [name, "formula.qdimacs"], cwd=work, timeout=timeout,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status = str(r.returncode)
    except subprocess.TimeoutExpired:
        status = "timeout"
    lines = ["%s exit %s" % (label, status)]
    for suffix in SUFFIXES:
        p = os.path.join(work, name + suffix)
        lines.append("%s %s %s" % (label, suffix, sha256(p) if os.path.exists(p) else "absent"))
    shutil.rmtree(work)
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--update", action="store_true", help="rewrite the reference list")
    ap.add_argument("--kelvorn", help="binary to run (default: build from this checkout)")
    ap.add_argument("--shared", default=os.environ.get(
        "KELVORN_SHARED_DIR", os.path.join(os.path.dirname(REPO), "shared")))
    ap.add_argument("--reference", default=REFERENCE)
    ap.add_argument("--timeout", type=int, default=120)
    args = ap.parse_args()

    kelvorn = args.kelvorn or build_kelvorn()
    if not kelvorn:
        print("output identity: kelvorn does not build; nothing compared")
        return 2
    pairs = corpus_pairs(args.shared)
    if not pairs:
        print("output identity: no traces under %s" % args.shared)
        return 2
    scratch = tempfile.mkdtemp(prefix="kelvorn-identity-")
    current = []
    try:
        for label, trace, formula in pairs:
            for tag, options in VARIANTS:
                current += run_one(kelvorn, label + tag, options, trace, formula,
                                   scratch, args.timeout)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    if args.update:
        with open(args.reference, "w") as f:
            f.write("# kelvorn outputs on the shared corpus: exit status and SHA-256 per file.\n")
            f.write("# Regenerate with bench/output_identity.py --update before an optimisation.\n")
            f.write("\n".join(current) + "\n")
        print("output identity: wrote %d lines for %d traces to %s"
              % (len(current), len(pairs), args.reference))
        return 0

    if not os.path.exists(args.reference):
        print("output identity: no reference list %s; make one with --update" % args.reference)
        return 2
    with open(args.reference) as f:
        reference = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    if not reference:
        print("output identity: the reference list is empty; make one with --update")
        return 2
    old = {l.rsplit(" ", 1)[0]: l.rsplit(" ", 1)[1] for l in reference}
    new = {l.rsplit(" ", 1)[0]: l.rsplit(" ", 1)[1] for l in current}
    differ = [k for k in new if k in old and old[k] != new[k]]
    only_new = [k for k in new if k not in old]
    only_old = [k for k in old if k not in new]
    for k in differ:
        print("DIFFERS  %s: %s -> %s" % (k, old[k][:16], new[k][:16]))
    for k in only_new:
        print("NEW      %s (not in the reference list)" % k)
    for k in only_old:
        print("MISSING  %s (in the reference list, not run now)" % k)
    same = len(new) - len(differ) - len(only_new)
    print("output identity: %d traces, %d of %d entries identical"
          % (len(pairs), same, len(old)))
    return 1 if differ or only_new or only_old else 0


if __name__ == "__main__":
    sys.exit(main())
