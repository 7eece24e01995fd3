#!/usr/bin/env python3
"""End-to-end harness: runs kelvorn on QBF proof traces and checks its outputs
with the independent grat_check, with a structural check of the formula part
of the .cnf, and (for small outputs) with cadical.

    run_e2e.py --kelvorn PATH --grat-check PATH [--kinds K,K,...] [--quick]

Kinds (each a CTest label):
  refutation-plain, refutation-ld, truth-plain, truth-ld
      DepQBF traces of generated formulas (made on the fly) and the QRP corpus
      in tests/data/e2e/corpus; the kind is read off the trace: its result and
      whether some line holds a variable in both signs
  zorv      the Zorv corpus and QRP traces converted to Zorv
  cases     small corner cases (tests/data/e2e/cases)
  real      ../shared/corpus/real beside the project root, skipped when absent
  mutants   broken variants of valid traces: kelvorn must fail, or write
            outputs that check
  inputs    DepQBF traces of every kind above, also traced as binary QRP
            (--trace=bqrp), compressed with gzip, bzip2, xz and zstd (with
            the formula compressed alike), and piped (proof or formula):
            every variant must give the same bytes in every output
            file (core files included) as the plain QRP trace, whose outputs
            must check
  lrat-mutants
            LRAT proofs of a few corpus traces with one fault put in (a chain
            in the wrong order, a hint dropped, a clause deleted before its
            last use): cake_lpr and lrat-check must reject each

Every case is run with the formula, without it (only grat_check then), and
with -a. With --checkers (the folder that ../shared/tools/build.sh filled)
each of these runs is repeated with one of --lrat, --lrat-binary, --lrat
--delete, --lrat-binary --delete, in turn from case to case: the LRAT proof
must satisfy cake_lpr (and lrat-check when it is text), the .rup with
deletions drat-trim and grat_check, and every other output must be the same
as without the options. --quick (or KELVORN_E2E_QUICK=1) runs far fewer
cases, for slow builds such as the sanitizer one.

Exit status: 0 when every case passed, 1 when one failed, and 77 (which
CTest counts as skipped) when there was no case to run at all, as for
"real" without its corpus.

With --cert-check, the runs with the formula also write the certificate as
an AIGER circuit (--aiger: ASCII, binary with -a) and the run without -a the
QDIMACS solution (--qdo). The circuit must pass cert_check and, with
--aigtoaig, be read by aigtoaig and survive aag -> aig -> aag -> aig
unchanged; the values of the solution, put into the formula, must leave a
QBF that DepQBF finds as true (or false) as the trace says.
"""

import argparse
import concurrent.futures
import filecmp
import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = os.path.join(ROOT, "scripts")
sys.path.insert(0, SCRIPTS)
import gen_qbf  # noqa: E402
import qrp_to_zorv  # noqa: E402

TRACE_KINDS = ["refutation-plain", "refutation-ld", "truth-plain", "truth-ld"]
ALL_KINDS = TRACE_KINDS + ["zorv", "cases", "real", "mutants", "inputs", "layouts", "lrat-mutants"]
LRAT_MODES = [["--lrat"], ["--lrat-binary"], ["--lrat", "--delete"], ["--lrat-binary", "--delete"]]
OUTPUTS = (".cnf", ".rup", ".grat", ".qrat", ".cert")
DEPQBF_BASE = ["depqbf", "--dep-man=simple", "--traditional-qcdcl", "--no-qbce-dynamic", "--trace=qrp"]
CADICAL_MAX_BYTES = 256 * 1024
CADICAL_SECONDS = 20
EXIT_SKIPPED = 77
CERT_CHECK_SECONDS = 120


# ----------------------------------------------------------------------------
# Traces


def read_text(path):
    if path.endswith(".gz"):
        with gzip.open(path, "rt") as f:
            return f.read()
    with open(path) as f:
        return f.read()


class Trace:
    """A QRP or Zorv trace split into its parts. Body lines are token lists
    [id, (type,) literals..., 0, parents..., 0]."""

    def __init__(self, text):
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        self.head, self.body, self.tail = [], [], []
        i = 0
        while i < len(lines) and lines[i][:1] == "c":
            self.head.append(lines[i])
            i += 1
        self.qrp = i < len(lines) and lines[i][:1] == "p"
        if self.qrp:
            self.head.append(lines[i])
            i += 1
        self.prefix_vars = []
        while i < len(lines) and lines[i][:1] in ("a", "e"):
            self.head.append(lines[i])
            for tok in lines[i][2:].split():
                if tok == "0":
                    break
                self.prefix_vars.append(int(tok))
            i += 1
        for line in lines[i:]:
            if self.qrp and line[:1] in ("r", "R"):
                self.tail.append(line)
            elif not self.tail:
                self.body.append(line.split())
            else:
                self.tail.append(line)

    def text(self):
        lines = self.head + [" ".join(t) for t in self.body] + self.tail
        return "\n".join(lines) + "\n"

    def first_literal(self):
        return 1 if self.qrp else 2

    def split(self, tokens):
        """(literals, parents) of a body line, as lists of str."""
        start = self.first_literal()
        try:
            zero = tokens.index("0", start)
        except ValueError:
            return tokens[start:], []
        rest = tokens[zero + 1:]
        parents = rest[:rest.index("0")] if "0" in rest else rest
        return tokens[start:zero], parents

    def is_truth(self):
        if self.qrp:
            return bool(self.tail) and self.tail[0].strip().lower() == "r sat"
        truth = False
        for tokens in self.body:
            lits, _ = self.split(tokens)
            if len(tokens) > 1 and not lits:
                truth = tokens[1] != "0"
        return truth

    def is_long_distance(self):
        for tokens in self.body:
            lits, _ = self.split(tokens)
            seen = set(lits)
            if any(l.startswith("-") and l[1:] in seen for l in lits):
                return True
        return False

    def kind(self):
        return ("truth" if self.is_truth() else "refutation") + ("-ld" if self.is_long_distance() else "-plain")


# ----------------------------------------------------------------------------
# Formula part of the .cnf, checked from the formula alone


def formula_clauses(formula_text):
    """The clauses of a QDIMACS text as DIMACS readers take them: the
    literals up to each 0, wherever the line breaks fall, after the problem
    line and the quantifier lines; blank lines and comments skipped. Each is
    (line, literals), line being the clause's line when the clause stands
    alone on it (and it holds no vertical tab or form feed), else None."""
    lines = formula_text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out, current, start = [], [], None
    seen_problem_line = False
    for number, line in enumerate(lines):
        stripped = line.strip()
        if not stripped or stripped[0] == "c":
            continue
        if not seen_problem_line:
            seen_problem_line = stripped[0] == "p"
            continue
        if stripped[0] in ("a", "e") and not out and start is None:
            continue
        tokens = line.split()
        for k, token in enumerate(tokens):
            if start is None:
                start = (number, k)
            v = int(token)
            if v:
                current.append(v)
                continue
            alone = start == (number, 0) and k == len(tokens) - 1 and not ("\v" in line or "\f" in line)
            out.append((line if alone else None, current))
            current, start = [], None
    return out


def clause_text(literals):
    """A clause as kelvorn writes one that does not stand alone on its line."""
    return "".join("%d " % l for l in literals) + "0"


def leading_ints(line):
    """The numbers of a line up to its first 0 (or up to a non-number)."""
    out = []
    for tok in line.split():
        try:
            v = int(tok)
        except ValueError:
            break
        if v == 0:
            break
        out.append(v)
    return out


def clause_of(line):
    """The literals of a .cnf clause line; None unless it is one clause."""
    toks = line.split()
    try:
        vals = [int(t) for t in toks]
    except ValueError:
        return None
    if not vals or vals[-1] != 0 or 0 in vals[:-1]:
        return None
    return vals[:-1]


def formula_variables(formula_text):
    top = 0
    for line in formula_text.split("\n"):
        line = line.lstrip()
        if line[:1] in ("a", "e"):
            top = max([top] + [abs(v) for v in leading_ints(line[1:])])
    for _, literals in formula_clauses(formula_text):
        top = max([top] + [abs(v) for v in literals])
    return top


def check_formula_part(cnf_text, formula_text, truth):
    """None when the .cnf begins with the formula part the formula calls for,
    else a description of the first difference."""
    cnf = cnf_text.split("\n")
    if not cnf or not cnf[0].startswith("p cnf "):
        return "the .cnf does not start with a problem line"
    matrix = formula_clauses(formula_text)
    if not truth:
        for i, (alone, literals) in enumerate(matrix):
            line = alone if alone is not None else clause_text(literals)
            if i + 1 >= len(cnf) or cnf[i + 1] != line:
                got = cnf[i + 1] if i + 1 < len(cnf) else "<end of file>"
                return "formula part line %d: expected %r, found %r" % (i + 1, line, got)
        return None
    pos = 1
    selectors = []
    for number, (_, c) in enumerate(matrix, 1):
        k = len(c)
        group = [clause_of(l) for l in cnf[pos:pos + k + 1]]
        if len(group) < k + 1 or any(g is None for g in group):
            return "matrix clause %d: the .cnf has no %d clause lines at line %d" % (number, k + 1, pos)
        last = group[k]
        if len(last) != k + 1 or last[:k] != c or last[k] >= 0:
            return "matrix clause %d: expected its literals and a negated selector, found %r" % (number, last)
        s = -last[k]
        for j in range(k):
            if group[j] != [-c[j], s]:
                return "matrix clause %d: line %d should be %r, found %r" % (number, pos + j, [-c[j], s], group[j])
        selectors.append(s)
        pos += k + 1
    if pos >= len(cnf) or clause_of(cnf[pos]) != [-s for s in selectors]:
        got = cnf[pos] if pos < len(cnf) else "<end of file>"
        return "line %d should hold the negated selectors, found %r" % (pos, got)
    if len(set(selectors)) != len(selectors):
        return "a selector variable serves two matrix clauses"
    top = formula_variables(formula_text)
    if selectors and min(selectors) <= top:
        return "selector %d is a variable of the formula" % min(selectors)
    chosen = set(selectors)
    for n, line in enumerate(cnf[pos + 1:], pos + 1):
        for lit in leading_ints(line):
            if abs(lit) in chosen:
                return "selector %d occurs in the certificate (line %d)" % (abs(lit), n)
    return None


# ----------------------------------------------------------------------------
# Cases


class Case:
    def __init__(self, name, label, proof, formula, truth, source, mutant_of=None):
        self.name = name          # unique, also the file name of the proof copy
        self.label = label        # the kind it counts for
        self.proof = proof        # path, possibly .gz
        self.formula = formula    # path or None
        self.truth = truth        # what the trace claims
        self.source = source
        self.mutant_of = mutant_of  # truth value of the formula, for mutants
        self.serial = 0           # picks the LRAT options of its runs
        self.lrat_fault = None    # for lrat-mutants: the fault put into the LRAT proof


def proof_suffix(path):
    p = path[:-3] if path.endswith(".gz") else path
    return os.path.splitext(p)[1]


def trace_case(name, label, proof, formula, source):
    trace = Trace(read_text(proof))
    return Case(name, label if label else trace.kind(), proof, formula, trace.is_truth(), source), trace


def data_pairs(folder, suffixes):
    """(stem, proof path, formula path) for every proof file in a folder."""
    if not os.path.isdir(folder):
        return []
    out = []
    for f in sorted(os.listdir(folder)):
        base = f[:-3] if f.endswith(".gz") else f
        stem, ext = os.path.splitext(base)
        if ext in suffixes:
            formula = os.path.join(folder, stem + ".qdimacs")
            out.append((stem, os.path.join(folder, f), formula if os.path.exists(formula) else None))
    return out


def corpus_cases(data_dir, quick):
    cases = []
    for stem, proof, formula in data_pairs(os.path.join(data_dir, "corpus"), (".qrp",)):
        case, trace = trace_case("corpus_" + stem, None, proof, formula, "corpus")
        case.size = len(trace.body)
        cases.append((case, trace))
    if quick:
        # the three shortest traces of each kind
        chosen = []
        for kind in TRACE_KINDS:
            of_kind = sorted((c for c in cases if c[0].label == kind), key=lambda c: c[0].size)
            chosen += of_kind[:3]
        cases = chosen
    return cases


def depqbf_trace(formula, long_distance, out_path, timeout, trace_format="qrp"):
    cmd = DEPQBF_BASE[:-1] + ["--trace=" + trace_format] + (["--long-dist-res"] if long_distance else []) + [formula]
    with open(out_path, "w") as out:
        try:
            r = subprocess.run(cmd, stdout=out, stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
    return r.returncode if r.returncode in (10, 20) else None


def generator_arguments():
    """Generator arguments in a fixed order: crafted families first, then
    random formulas with seeds 1, 2, ... (about half true, half false)."""
    arguments = []
    for t in range(2, 8):
        arguments.append(["kbkf", "--t", str(t)])
        arguments.append(["kbkf", "--t", str(t), "--negate"])
    for n in range(3, 7):
        arguments.append(["qparity", "--n", str(n)])
        arguments.append(["lqparity", "--n", str(n)])
        arguments.append(["qparity", "--n", str(n), "--negate"])
        arguments.append(["eq", "--n", str(n)])
        arguments.append(["eq", "--n", str(n), "--negate"])
        arguments.append(["parity-true", "--n", str(n)])
    arguments.append(["kbkf", "--t", "4", "--shuffle", "--seed", "7"])
    settings = [("50", "3.5"), ("50", "3.3"), ("40", "3.8"), ("50", "3.6")]
    for seed in range(1, 401):
        v, r = settings[seed % len(settings)]
        arguments.append(["random", "--seed", str(seed), "--vars", v, "--ratio", r])
    return arguments


def generated_cases(work, per_kind, wanted, max_bytes=300_000):
    """Traces of generated formulas until every wanted kind has per_kind."""
    folder = os.path.join(work, "generated")
    os.makedirs(folder, exist_ok=True)
    counts = {k: 0 for k in TRACE_KINDS}
    found = []
    for number, gen_args in enumerate(generator_arguments()):
        if all(counts[k] >= per_kind for k in wanted):
            break
        stem = "g%03d_%s" % (number, "_".join(a.lstrip("-") for a in gen_args))
        formula = os.path.join(folder, stem + ".qdimacs")
        gen_qbf.main(gen_args + ["-o", formula])
        for ld in (False, True):
            proof = os.path.join(folder, stem + ("_ld" if ld else "") + ".qrp")
            if depqbf_trace(formula, ld, proof, 20) is None or os.path.getsize(proof) > max_bytes:
                continue
            case, trace = trace_case(os.path.basename(proof)[:-4], None, proof, formula, "generated")
            if case.label in wanted and counts[case.label] < per_kind:
                counts[case.label] += 1
                case.size = len(trace.body)
                found.append((case, trace))
    return found


def zorv_cases(data_dir, work, qrp_cases, quick):
    cases = []
    pairs = data_pairs(os.path.join(data_dir, "zorv"), (".zorv",))
    if quick:
        pairs = sorted(pairs, key=lambda p: os.path.getsize(p[1]))[:8]
    for stem, proof, formula in pairs:
        cases.append(trace_case("zorv_" + stem, "zorv", proof, formula, "corpus-zorv")[0])
    folder = os.path.join(work, "converted")
    os.makedirs(folder, exist_ok=True)
    step = max(1, len(qrp_cases) // (6 if quick else 30))
    for case, _ in qrp_cases[::step]:
        out = os.path.join(folder, case.name + ".zorv")
        with open(out, "w") as f:
            f.write(qrp_to_zorv.convert(read_text(case.proof)))
        cases.append(trace_case("conv_" + case.name, "zorv", out, case.formula, "converted")[0])
    return cases


LAYOUTS = ["shared-lines", "split-clauses", "blank-lines", "indented-lines"]


def relayout(formula_text, layout):
    """The same formula, the same clauses in the same order, written another
    way: several clauses on a line, clauses over several lines, blank lines
    before the problem line and among the clauses, or blanks before the
    first token of every line."""
    lines = formula_text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    head = []
    for line in lines:
        if line.strip() and line.strip()[0] not in "cpae":
            break
        head.append(line)
    clauses = [literals for _, literals in formula_clauses(formula_text)]
    body = []
    if layout == "shared-lines":
        for i in range(0, len(clauses), 3):
            body.append(" ".join(clause_text(c) for c in clauses[i:i + 3]))
    elif layout == "split-clauses":
        for c in clauses:
            half = (len(c) + 1) // 2
            body.append(" ".join(str(l) for l in c[:half]))
            body.append(" ".join([str(l) for l in c[half:]] + ["0"]))
    elif layout == "indented-lines":
        head = [(" ", "\t", " \t ")[i % 3] + line for i, line in enumerate(head)]
        body = [("  ", "\t", " ")[i % 3] + clause_text(c) for i, c in enumerate(clauses)]
    else:
        problem = next(i for i, line in enumerate(head) if line[:1] == "p")
        head = head[:problem] + ["", ""] + head[problem:]
        for i, c in enumerate(clauses):
            if i % 4 == 0:
                body.append("")
            body.append(clause_text(c))
    return "\n".join(head + body) + "\n"


def layout_cases(data_dir, work, qrp_cases, quick):
    """DepQBF traces of corpus formulas rewritten in other layouts (when
    DepQBF is there), and Zorv corpus traces against their formulas
    rewritten so. The rewritten formula must give DepQBF's answer."""
    folder = os.path.join(work, "layouts")
    os.makedirs(folder, exist_ok=True)
    cases = []
    per_kind = 1 if quick else 2
    sources = []
    for kind in TRACE_KINDS:
        of_kind = sorted((c for c, t in qrp_cases if c.label == kind and c.source == "corpus"),
                         key=lambda c: c.size)
        sources += of_kind[:per_kind]
    depqbf = shutil.which("depqbf")
    if not depqbf:
        print("depqbf not found: no DepQBF traces of rewritten formulas")
    for case in sources if depqbf else []:
        for layout in LAYOUTS:
            stem = "%s_%s" % (case.name, layout)
            formula = os.path.join(folder, stem + ".qdimacs")
            with open(formula, "w") as f:
                f.write(relayout(read_text(case.formula), layout))
            proof = os.path.join(folder, stem + ".qrp")
            status = depqbf_trace(formula, case.label.endswith("-ld"), proof, 20)
            if status is None:
                continue
            c = trace_case(stem, "layouts", proof, formula, "depqbf")[0]
            if c.truth != case.truth or status != (10 if case.truth else 20):
                c.depqbf_disagrees = True
            cases.append(c)
    pairs = sorted(data_pairs(os.path.join(data_dir, "zorv"), (".zorv",)),
                   key=lambda p: os.path.getsize(p[1]))[:2 if quick else 4]
    for stem, proof, formula in pairs:
        for layout in LAYOUTS:
            rewritten = os.path.join(folder, "zorv_%s_%s.qdimacs" % (stem, layout))
            with open(rewritten, "w") as f:
                f.write(relayout(read_text(formula), layout))
            cases.append(trace_case("zorv_%s_%s" % (stem, layout), "layouts", proof, rewritten,
                                    "corpus-zorv")[0])
    return cases


def mutate(trace, rng, op):
    """A changed copy of the trace, or None when op does not apply."""
    m = Trace(trace.text())
    body = m.body
    lines = [i for i, t in enumerate(body) if t]
    if not lines:
        return None
    lit_lines = [i for i in lines if m.split(body[i])[0]]
    first = m.first_literal()
    if op == "drop-literal" and lit_lines:
        i = rng.choice(lit_lines)
        n = len(m.split(body[i])[0])
        del body[i][first + rng.randrange(n)]
    elif op == "add-literal":
        i = rng.choice(lines)
        lits = m.split(body[i])[0]
        variables = m.prefix_vars or [abs(int(l)) for t in body for l in m.split(t)[0]] or [1]
        for _ in range(20):
            lit = str(rng.choice(variables) * rng.choice((1, -1)))
            if lit not in lits:
                body[i].insert(first + rng.randrange(len(lits) + 1), lit)
                break
        else:
            return None
    elif op == "change-parent":
        ids = [body[i][0] for i in lines]
        derived = [i for i in lines if m.split(body[i])[1]]
        if not derived:
            return None
        i = rng.choice(derived)
        lits, parents = m.split(body[i])
        j = rng.randrange(len(parents))
        earlier = [x for x in ids[:lines.index(i)] if x not in parents]
        if not earlier:
            return None
        body[i][first + len(lits) + 1 + j] = rng.choice(earlier)
    elif op == "flip-pivot":
        where = {t[0]: k for k, t in enumerate(body) if t}
        derived = [i for i in lines if len(m.split(body[i])[1]) >= 2]
        rng.shuffle(derived)
        for i in derived:
            parents = [where[p] for p in m.split(body[i])[1] if p in where]
            if len(parents) < 2:
                continue
            a, b = parents[0], parents[1]
            la, lb = m.split(body[a])[0], set(m.split(body[b])[0])
            pivots = [k for k, l in enumerate(la) if (l[1:] if l.startswith("-") else "-" + l) in lb]
            if pivots:
                k = rng.choice(pivots)
                lit = la[k]
                body[a][first + k] = lit[1:] if lit.startswith("-") else "-" + lit
                break
        else:
            return None
    elif op == "remove-line":
        del body[rng.choice(lines[:-1] or lines)]
    elif op == "flip-result":
        if m.qrp:
            if not m.tail:
                return None
            m.tail[0] = "r UNSAT" if m.is_truth() else "r SAT"
        else:
            i = rng.choice(lines)
            body[i][1] = "0" if body[i][1] != "0" else "1"
    else:
        return None
    text = m.text()
    return text if text != trace.text() else None


MUTATIONS = ["drop-literal", "add-literal", "change-parent", "flip-pivot", "remove-line", "flip-result"]


LRAT_FAULTS = ["wrong-order", "dropped-hint", "early-deletion"]


def lrat_fault_candidates(lines, fault):
    """Variants of a text LRAT proof (a list of lines), each with the fault
    at another line, earliest first."""
    for i, line in enumerate(lines):
        toks = line.split()
        if len(toks) < 2 or toks[1] == "d":
            continue
        zero = toks.index("0", 1)
        lits, hints = toks[1:zero], toks[zero + 1:-1]
        if fault == "wrong-order" and len(hints) >= 2 and hints != hints[::-1]:
            changed = [" ".join([toks[0]] + lits + ["0"] + hints[::-1] + ["0"])]
        elif fault == "dropped-hint" and len(hints) >= 2:
            changed = [" ".join([toks[0]] + lits + ["0"] + hints[1:] + ["0"])]
        elif fault == "early-deletion" and hints and i > 0:
            changed = ["%s d %s 0" % (lines[i - 1].split()[0], hints[0]), line]
        else:
            continue
        yield lines[:i] + changed + lines[i + 1:]


def lrat_fault_cases(qrp_cases, count):
    """Fault cases on the smallest corpus traces of a refutation and a proof
    of truth that have a formula."""
    cases = []
    for kind in ("refutation", "truth"):
        of_kind = sorted((c for c, t in qrp_cases if c.label.startswith(kind) and c.formula
                          and c.source == "corpus" and c.size >= 20), key=lambda c: c.size)
        for base in of_kind[:count]:
            for fault in LRAT_FAULTS:
                case = Case("lratfault_%s_%s" % (fault, base.name), "lrat-mutants", base.proof,
                            base.formula, base.truth, "corpus")
                case.lrat_fault = fault
                cases.append(case)
    return cases


def mutant_cases(work, bases, count, seed=4711):
    folder = os.path.join(work, "mutants")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(seed)
    small = [(c, t) for c, t in bases if len(t.body) <= 600 and c.formula]
    count = min(count, 6 * len(small))
    cases = []
    attempts = 0
    while small and len(cases) < count and attempts < 20 * count:
        case, trace = small[attempts % len(small)]
        op = MUTATIONS[attempts % len(MUTATIONS)]
        attempts += 1
        text = mutate(trace, rng, op)
        if text is None:
            continue
        name = "mut%03d_%s_%s" % (len(cases), op, case.name)
        path = os.path.join(folder, name + proof_suffix(case.proof))
        with open(path, "w") as f:
            f.write(text)
        mutant = Case(name, "mutants", path, case.formula, Trace(text).is_truth(), "mutant", mutant_of=case.truth)
        cases.append(mutant)
    return cases


# ----------------------------------------------------------------------------
# Inputs as users keep them

COMPRESSORS = [("gz", ["gzip", "-c"]), ("bz2", ["bzip2", "-c"]), ("xz", ["xz", "-c"]),
               ("zst", ["zstd", "-q", "-c"])]


def input_cases(work, qrp_cases, per_kind):
    """Generated DepQBF traces, per_kind of each trace kind, retraced as
    binary QRP by the same DepQBF run."""
    folder = os.path.join(work, "inputs")
    os.makedirs(folder, exist_ok=True)
    cases = []
    for kind in TRACE_KINDS:
        of_kind = [c for c, _ in qrp_cases if c.label == kind and c.source == "generated"]
        # spread over the sizes: the larger traces have numbers of several bytes
        of_kind.sort(key=lambda c: c.size)
        picked = of_kind[::max(1, len(of_kind) // per_kind)][:per_kind - 1] + of_kind[-1:]
        for case in picked:
            binary = os.path.join(folder, case.name + ".bqrp")
            if depqbf_trace(case.formula, case.name.endswith("_ld"), binary, 20, "bqrp") is None:
                continue
            c = Case("inputs_" + case.name, "inputs", case.proof, case.formula, case.truth, kind)
            c.binary = binary
            cases.append(c)
    return cases


def compressed(path, suffix, tool, folder):
    out = os.path.join(folder, os.path.basename(path) + "." + suffix)
    with open(path, "rb") as src, open(out, "wb") as dst:
        subprocess.run(tool, stdin=src, stdout=dst, check=True)
    return out


def output_files(prefix):
    folder, name = os.path.split(prefix)
    return sorted(f[len(name):] for f in os.listdir(folder) if f.startswith(name + "."))


# ----------------------------------------------------------------------------
# Running and checking


class Runner:
    def __init__(self, args, work):
        self.kelvorn = args.kelvorn
        self.grat_check = args.grat_check
        self.cert_check = args.cert_check
        self.aigtoaig = args.aigtoaig
        self.depqbf = shutil.which("depqbf")
        self.cadical = shutil.which("cadical")
        self.timeout = args.timeout
        self.work = work
        self.checkers = args.checkers

    def run(self, cmd, cwd, timeout):
        try:
            r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, "", "timed out after %ds" % timeout
        except OSError as e:
            return None, "", "cannot run %s: %s" % (cmd[0], e)
        return (r.returncode, r.stdout.decode("utf-8", "replace"),
                r.stderr.decode("utf-8", "replace"))

    def tool(self, name):
        return os.path.join(self.checkers, name)

    def translate(self, case, with_formula, aig, folder, options=()):
        """Runs kelvorn on a fresh copy of the proof. Returns (status, output,
        proof path)."""
        os.makedirs(folder, exist_ok=True)
        proof = os.path.join(folder, case.name + proof_suffix(case.proof))
        with open(proof, "w") as f:
            f.write(read_text(case.proof))
        cmd = [self.kelvorn] + (["-a"] if aig else []) + list(options) + [proof]
        if with_formula:
            cmd.append(case.formula)
            if self.cert_check:
                cmd += ["--aiger", proof + (".aig" if aig else ".aag")]
                if not aig:
                    cmd += ["--qdo", proof + ".qdo"]
        status, out, err = self.run(cmd, folder, self.timeout)
        return status, out + err, proof

    def check_certificate(self, case, proof, aig):
        """Problems with the AIGER certificate and the solution file."""
        circuit = proof + (".aig" if aig else ".aag")
        if not os.path.exists(circuit):
            return ["no %s file" % circuit[len(proof):]]
        kind = "--true" if case.truth else "--false"
        status, out, err = self.run([self.cert_check, "--timeout", str(CERT_CHECK_SECONDS), kind,
                                     case.formula, circuit], None, CERT_CHECK_SECONDS + 30)
        if status != 0 or out.strip() != "valid":
            return ["cert_check %s: %s" % (circuit[len(proof):], (out + err).strip())]
        problems = []
        if self.aigtoaig:
            problems += self.round_trip(circuit)
        if not aig:
            problems += self.check_solution(case, proof + ".qdo")
        return problems

    def round_trip(self, circuit):
        """aigtoaig reads the circuit; aag -> aig -> aag -> aig gives the same
        binary file twice."""
        stem = circuit + ".rt"
        steps = [(circuit, stem + "1.aig"), (stem + "1.aig", stem + "2.aag"), (stem + "2.aag", stem + "3.aig")]
        for source, target in steps:
            status, out, err = self.run([self.aigtoaig, source, target], None, self.timeout)
            if status != 0:
                return ["aigtoaig %s -> %s: exit %s %s" % (os.path.basename(source), os.path.basename(target),
                                                          status, (out + err).strip())]
        with open(stem + "1.aig", "rb") as a, open(stem + "3.aig", "rb") as b:
            if a.read() != b.read():
                return ["aigtoaig: aag -> aig -> aag -> aig changed the circuit"]
        return []

    def check_solution(self, case, qdo):
        """The solution's first line and values; the values put into the
        formula leave a QBF with the trace's answer."""
        if not os.path.exists(qdo):
            return ["no .qdo file"]
        with open(qdo) as f:
            lines = f.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        head = lines[0].split() if lines else []
        if len(head) != 5 or head[:2] != ["s", "cnf"] or head[2] != ("1" if case.truth else "0"):
            return [".qdo: first line %r" % (lines[0] if lines else "")]
        values = []
        for line in lines[1:]:
            toks = line.split()
            if len(toks) != 3 or toks[0] != "V" or toks[2] != "0":
                return [".qdo: line %r" % line]
            values.append(int(toks[1]))
        if not values or not self.depqbf:
            return []
        reduced = substitute(read_text(case.formula), values)
        path = qdo + ".qdimacs"
        with open(path, "w") as f:
            f.write(reduced)
        status, out, err = self.run(["depqbf", path], None, self.timeout)
        if status != (10 if case.truth else 20):
            return [".qdo: DepQBF exits %s on the formula with the values put in" % status]
        return []

    def check_outputs(self, case, proof, with_formula):
        """Problems with the files kelvorn wrote for `proof` (empty: none)."""
        for suffix in (".cnf", ".rup", ".grat"):
            if not os.path.exists(proof + suffix):
                return ["no %s file" % suffix]
        status, out, err = self.run([self.grat_check, proof + ".cnf", proof + ".rup", proof + ".grat"],
                                    None, self.timeout)
        if status != 0 or out.strip() != "valid":
            return ["grat_check: %s" % (out + err).strip()]
        problems = []
        if with_formula:
            with open(proof + ".cnf") as f:
                cnf = f.read()
            problem = check_formula_part(cnf, read_text(case.formula), case.truth)
            if problem:
                problems.append("formula part: " + problem)
        if self.cadical and os.path.getsize(proof + ".cnf") <= CADICAL_MAX_BYTES:
            status, out, err = self.run([self.cadical, "-q", "-t", str(CADICAL_SECONDS), proof + ".cnf"],
                                        None, CADICAL_SECONDS + 10)
            if status != 20:
                problems.append("cadical exit %s instead of 20 (unsatisfiable)" % status)
        return problems

    def check_inputs(self, case):
        """Every way of giving the trace must give the outputs of the plain
        QRP file, byte for byte; those must check."""
        base = os.path.join(self.work, "runs", case.name)
        os.makedirs(base, exist_ok=True)
        plain = os.path.join(base, "plain.qrp")
        shutil.copy(case.proof, plain)
        status, out, err = self.run([self.kelvorn, "--core", plain, case.formula], base, self.timeout)
        if status != 0:
            return ["plain QRP: exit %s\n%s" % (status, tail(out + err))]
        problems = self.check_outputs(case, plain, True)
        if problems:
            return ["plain QRP: " + p for p in problems]
        reference = output_files(plain)
        assert any(f.startswith(".core.") for f in reference), reference
        formula = case.formula
        variants = [("bqrp", case.binary, None, formula)]
        for suffix, tool in COMPRESSORS:
            variants.append(("qrp." + suffix, compressed(plain, suffix, tool, base), None, formula))
        packed_formula = {}
        for suffix, tool in COMPRESSORS:
            packed_formula[suffix] = compressed(formula, suffix, tool, base)
            variants.append(("bqrp." + suffix + ", formula." + suffix,
                             compressed(case.binary, suffix, tool, base), None, packed_formula[suffix]))
        proof_of = {v[0]: v[1] for v in variants}
        variants.append(("qrp piped", plain, "stdin", formula))
        variants.append(("bqrp.zst piped", proof_of["bqrp.zst, formula.zst"], "stdin", formula))
        variants.append(("qrp.gz from a FIFO", proof_of["qrp.gz"], "fifo", formula))
        variants.append(("formula.xz piped", case.binary, "formula-stdin", packed_formula["xz"]))
        failures = []
        for number, (name, proof, how, formula) in enumerate(variants):
            prefix = os.path.join(base, "v%d" % number)
            cmd = [self.kelvorn, "--core", "-o", prefix]
            stdin = None
            if how == "stdin":
                cmd += ["-", formula]
                stdin = open(proof, "rb")
            elif how == "formula-stdin":
                cmd += [proof, "-"]
                stdin = open(formula, "rb")
            elif how == "fifo":
                fifo = prefix + ".fifo"
                os.mkfifo(fifo)
                cmd += [fifo, formula]
                feeder = subprocess.Popen(["sh", "-c", 'cat "$1" > "$2"', "sh", proof, fifo])
            else:
                cmd += [proof, formula]
            try:
                r = subprocess.run(cmd, cwd=base, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=self.timeout)
                status, output = r.returncode, r.stdout.decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                status, output = None, "timed out"
            finally:
                if stdin:
                    stdin.close()
                if how == "fifo":
                    feeder.wait()
                    os.remove(fifo)
            if status != 0:
                failures.append("%s: exit %s\n%s" % (name, status, tail(output)))
                continue
            got = output_files(prefix)
            if got != reference:
                failures.append("%s: files %s instead of %s" % (name, got, reference))
                continue
            for suffix in reference:
                if not filecmp.cmp(plain + suffix, prefix + suffix, shallow=False):
                    failures.append("%s: %s differs from the plain QRP trace's" % (name, suffix))
        if not failures:
            shutil.rmtree(base, ignore_errors=True)
        return failures

    def lrat_verdicts(self, cnf, lrat, binary):
        """Problems that cake_lpr and (for text) lrat-check find with an LRAT
        proof of `cnf` (empty: both accept it). cake_lpr exits 0 also when
        the check fails: only its "s VERIFIED UNSAT" line counts."""
        problems = []
        status, out, err = self.run([self.tool("cake_lpr"), cnf, lrat], None, self.timeout)
        if status != 0 or "s VERIFIED UNSAT" not in out.splitlines():
            problems.append("cake_lpr: exit %s, %s" % (status, (out + err).strip()[-300:]))
        if not binary:
            status, out, err = self.run([self.tool("lrat-check"), cnf, lrat], None, self.timeout)
            if status != 0 or "c VERIFIED" not in out.splitlines():
                problems.append("lrat-check: exit %s, %s" % (status, (out + err).strip()[-300:]))
        return problems

    def check_lrat(self, case, plain, with_formula, aig, folder, options):
        """Runs kelvorn with LRAT options beside the plain run `plain` and
        checks what it wrote (empty: no problem)."""
        status, output, proof = self.translate(case, with_formula, aig, folder, options)
        said_ok = any(line.strip() == "OK" for line in output.splitlines())
        name = " ".join(options)
        if status != 0 or not said_ok:
            return ["%s: exit %s, %s\n%s" % (name, status, "OK printed" if said_ok else "no OK", tail(output))]
        problems = []
        deletions = "--delete" in options
        for suffix in OUTPUTS:
            with open(plain + suffix, "rb") as f:
                expected = f.read()
            with open(proof + suffix, "rb") as f:
                got = f.read()
            if suffix == ".rup" and deletions:
                got = b"".join(l for l in got.splitlines(True) if not l.startswith(b"d "))
            if got != expected:
                problems.append("%s: the %s file differs from the one without the option" % (name, suffix))
        problems += ["%s: %s" % (name, p) for p in
                     self.lrat_verdicts(proof + ".cnf", proof + ".lrat", "--lrat-binary" in options)]
        if deletions:
            status, out, err = self.run([self.grat_check, proof + ".cnf", proof + ".rup", proof + ".grat"],
                                        None, self.timeout)
            if status != 0 or out.strip() != "valid":
                problems.append("%s: grat_check with the deletions: %s" % (name, (out + err).strip()))
            status, out, err = self.run([self.tool("drat-trim"), proof + ".cnf", proof + ".rup"],
                                        None, self.timeout)
            lines = out.replace("\r", "\n").splitlines()
            if "s VERIFIED" not in lines:
                problems.append("%s: drat-trim on the .rup: %s" % (name, "\n".join(lines[-5:])))
        return problems

    def variants(self, case):
        out = [("formula", True, False), ("internal", False, False), ("aig", True, True)]
        return out if case.formula else out[1:2]

    def check_lrat_fault(self, case, folder):
        """The checkers must reject the LRAT proof with the case's fault put
        in; the first variant is taken that the harness's own checks of its
        neighbourhood cannot tell from a valid proof (up to 20 tried)."""
        if not self.checkers:
            return []
        status, output, proof = self.translate(case, True, False, folder, ["--lrat", "--delete"])
        if status != 0:
            return ["kelvorn --lrat --delete: exit %s\n%s" % (status, tail(output))]
        problems = self.lrat_verdicts(proof + ".cnf", proof + ".lrat", False)
        if problems:
            return ["the LRAT proof without the fault: " + "; ".join(problems)]
        with open(proof + ".lrat") as f:
            lines = f.read().splitlines()
        tried = 0
        for variant in lrat_fault_candidates(lines, case.lrat_fault):
            faulty = proof + ".faulty.lrat"
            with open(faulty, "w") as f:
                f.write("\n".join(variant) + "\n")
            verdicts = self.lrat_verdicts(proof + ".cnf", faulty, False)
            if len(verdicts) == 2:
                return []
            if verdicts:
                return ["only one checker rejects the %s: %s" % (case.lrat_fault, verdicts[0])]
            tried += 1
            if tried == 20:
                break
        return ["no LRAT proof with a %s that the checkers reject (%d tried)" % (case.lrat_fault, tried)]

    def check_case(self, case):
        """List of failure descriptions for one case."""
        if case.label == "inputs":
            return self.check_inputs(case)
        failures = []
        if getattr(case, "depqbf_disagrees", False):
            failures.append("DepQBF's answer on the rewritten formula is not the original's")
        base = os.path.join(self.work, "runs", case.name)
        if case.lrat_fault:
            failures = self.check_lrat_fault(case, base)
            if not failures:
                shutil.rmtree(base, ignore_errors=True)
            return failures
        for number, (variant, with_formula, aig) in enumerate(self.variants(case)):
            status, output, proof = self.translate(case, with_formula, aig, os.path.join(base, variant))
            said_ok = any(line.strip() == "OK" for line in output.splitlines())
            if case.mutant_of is not None:
                if status == 1 and not said_ok:
                    continue
                if status != 0 or not said_ok:
                    failures.append("%s: exit %s, OK %s: neither a clean failure nor a success\n%s"
                                    % (variant, status, "printed" if said_ok else "missing", tail(output)))
                    continue
                if with_formula and case.truth != case.mutant_of:
                    failures.append("%s: OK for a proof of %s, but the formula is %s"
                                    % (variant, "truth" if case.truth else "falsity",
                                       "true" if case.mutant_of else "false"))
            elif status != 0 or not said_ok:
                failures.append("%s: exit %s, %s\n%s" % (variant, status, "OK printed" if said_ok else "no OK",
                                                         tail(output)))
                continue
            problems = self.check_outputs(case, proof, with_formula)
            if with_formula and self.cert_check:
                problems += self.check_certificate(case, proof, aig)
            for problem in problems:
                failures.append("%s: %s" % (variant, problem))
            if self.checkers and not problems:
                options = LRAT_MODES[(case.serial + number) % len(LRAT_MODES)]
                for problem in self.check_lrat(case, proof, with_formula, aig,
                                               os.path.join(base, variant + "-lrat"), options):
                    failures.append("%s: %s" % (variant, problem))
        if not failures:
            shutil.rmtree(base, ignore_errors=True)
        return failures


def substitute(formula_text, values):
    """The formula with the given literals made true: their variables leave
    the prefix, satisfied clauses go, the other literals of them drop out."""
    fixed = set(values)
    gone = set(abs(v) for v in values)
    lines = formula_text.split("\n")
    prefix, clauses, literals = [], [], []
    variables = 0
    in_matrix = False
    for line in lines:
        line = line.lstrip()
        if not line or (line[:1] == "c" and not in_matrix):
            continue
        if line[:1] == "p":
            variables = int(line.split()[2])
            continue
        if line[:1] in ("a", "e") and not in_matrix:
            kept = [v for v in leading_ints(line[1:]) if v not in gone]
            if kept:
                prefix.append("%s %s 0" % (line[0], " ".join(map(str, kept))))
            continue
        in_matrix = True
        for tok in line.split():
            lit = int(tok)
            if lit == 0:
                if not any(l in fixed for l in literals):
                    clauses.append([l for l in literals if -l not in fixed])
                literals = []
            else:
                literals.append(lit)
    out = ["p cnf %d %d" % (variables, len(clauses))] + prefix
    out += [" ".join(map(str, c + [0])) for c in clauses]
    return "\n".join(out) + "\n"


def tail(text, lines=8):
    rows = text.strip().splitlines()
    return "\n".join("    | " + r for r in rows[-lines:])


# ----------------------------------------------------------------------------


def collect(args, work):
    wanted = set(args.kinds)
    quick = args.quick
    cases = []
    qrp = []
    need_traces = wanted & set(TRACE_KINDS + ["zorv", "mutants", "inputs", "layouts", "lrat-mutants"])
    if need_traces:
        per_kind = 6 if quick else 30
        qrp = corpus_cases(args.data_dir, quick)
        gen_kinds = TRACE_KINDS if wanted & {"zorv", "mutants", "inputs"} else [k for k in TRACE_KINDS if k in wanted]
        if args.no_generate or not gen_kinds:
            pass
        elif not shutil.which("depqbf"):
            print("depqbf not found: no generated traces")
        else:
            qrp += generated_cases(work, per_kind, gen_kinds)
        cases += [c for c, _ in qrp if c.label in wanted]
    if "zorv" in wanted:
        cases += zorv_cases(args.data_dir, work, qrp, quick)
    corner = []
    if wanted & {"cases", "mutants"}:
        for stem, proof, formula in data_pairs(os.path.join(args.data_dir, "cases"), (".qrp", ".zorv")):
            corner.append(trace_case("case_" + stem, "cases", proof, formula, "cases"))
    if "cases" in wanted:
        cases += [c for c, _ in corner]
    if "real" in wanted:
        real = os.path.join(args.shared_dir, "corpus", "real")
        pairs = data_pairs(real, (".qrp",))
        if not pairs:
            print("real: %s not present, skipped" % real)
        if quick:
            pairs = sorted(pairs, key=lambda p: os.path.getsize(p[1]))[:8]
        for stem, proof, formula in pairs:
            cases.append(trace_case("real_" + stem, "real", proof, formula, "real")[0])
    if "inputs" in wanted:
        cases += input_cases(work, qrp, 1 if quick else 3)
    if "layouts" in wanted:
        cases += layout_cases(args.data_dir, work, qrp, quick)
    if "mutants" in wanted:
        bases = qrp + corner
        cases += mutant_cases(work, bases, 30 if quick else 150)
    if "lrat-mutants" in wanted:
        cases += lrat_fault_cases(qrp, 1 if quick else 2)
    serials = {}
    for case in cases:
        case.serial = serials.get(case.label, 0)
        serials[case.label] = case.serial + 1
    return cases


def main(argv):
    parser = argparse.ArgumentParser(description="kelvorn end-to-end harness")
    parser.add_argument("--kelvorn", required=True)
    parser.add_argument("--grat-check", required=True)
    parser.add_argument("--cert-check", help="cert_check program: also write and check AIGER certificates")
    parser.add_argument("--aigtoaig", help="aigtoaig program: AIGER certificates must pass it")
    parser.add_argument("--kinds", default=",".join(ALL_KINDS), help="comma-separated: " + ", ".join(ALL_KINDS))
    parser.add_argument("--quick", action="store_true", default=os.environ.get("KELVORN_E2E_QUICK", "") not in ("", "0"))
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("KELVORN_E2E_JOBS", "2")))
    parser.add_argument("--timeout", type=int, default=300, help="seconds per program run")
    parser.add_argument("--data-dir", default=os.path.join(ROOT, "tests", "data", "e2e"))
    parser.add_argument("--shared-dir", default=os.path.join(ROOT, "..", "shared"))
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--no-generate", action="store_true", help="no DepQBF traces of generated formulas")
    parser.add_argument("--checkers", help="folder with cake_lpr, lrat-check and drat-trim: check LRAT output too")
    args = parser.parse_args(argv)
    args.kinds = [k for k in args.kinds.split(",") if k]
    unknown = [k for k in args.kinds if k not in ALL_KINDS]
    if unknown:
        parser.error("unknown kind(s): " + ", ".join(unknown))
    args.kelvorn = os.path.abspath(args.kelvorn)
    args.grat_check = os.path.abspath(args.grat_check)
    if args.checkers:
        args.checkers = os.path.abspath(args.checkers)
        missing = [t for t in ("cake_lpr", "lrat-check", "drat-trim")
                   if not os.access(os.path.join(args.checkers, t), os.X_OK)]
        if missing:
            parser.error("not in %s: %s" % (args.checkers, ", ".join(missing)))
    elif "lrat-mutants" in args.kinds:
        print("lrat-mutants: no --checkers, skipped")
        return 77
    if args.cert_check:
        args.cert_check = os.path.abspath(args.cert_check)
    if args.aigtoaig:
        args.aigtoaig = os.path.abspath(args.aigtoaig)
    elif args.cert_check:
        print("aigtoaig not given: the AIGER round trip is skipped")

    start = time.time()
    work = tempfile.mkdtemp(prefix="kelvorn_e2e_")
    try:
        cases = collect(args, work)
        setup = time.time() - start
        runner = Runner(args, work)
        stats = {}
        failed = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [(case, pool.submit(timed, runner.check_case, case)) for case in cases]
            for case, future in futures:
                failures, seconds = future.result()
                s = stats.setdefault(case.label, [0, 0, 0.0, {}])
                s[0] += 1
                s[1] += 0 if failures else 1
                s[2] += seconds
                s[3][case.source] = s[3].get(case.source, 0) + 1
                if failures:
                    failed.append((case, failures))
        for case, failures in failed:
            print("FAILED %s [%s, %s, proof of %s]" % (case.name, case.label, case.source,
                                                      "truth" if case.truth else "falsity"))
            for f in failures:
                print("  " + f)
        print()
        print("%-18s %6s %6s %9s  %s" % ("kind", "cases", "passed", "seconds", "sources"))
        for kind in ALL_KINDS:
            if kind in stats:
                n, ok, secs, sources = stats[kind]
                print("%-18s %6d %6d %9.1f  %s" % (kind, n, ok, secs, ", ".join(
                    "%s %d" % item for item in sorted(sources.items()))))
            elif kind in args.kinds:
                print("%-18s %6d %6s %9s" % (kind, 0, "-", "-"))
        total = sum(s[0] for s in stats.values())
        print("%d cases, %d failed; setup %.1fs, total %.1fs%s" % (
            total, len(failed), setup, time.time() - start, " (quick)" if args.quick else ""))
        if args.keep:
            print("work directory: " + work)
        if failed:
            return 1
        if total == 0:
            print("no case of the kinds %s: skipped" % ", ".join(args.kinds))
            return EXIT_SKIPPED
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def timed(fn, *a):
    t = time.time()
    r = fn(*a)
    return r, time.time() - t


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
