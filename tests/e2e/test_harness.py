#!/usr/bin/env python3
"""Unit tests of the harness's own judgements: trace kinds, the formula part
check, the Zorv converter and the generator's determinism."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import gen_qbf  # noqa: E402
import qrp_to_zorv  # noqa: E402
import run_e2e  # noqa: E402

FORMULA = "c x\np cnf 3 2\na 1 0\ne 2 3 0\n1 2 0\n\n-3 0\n"


def cnf(*lines):
    return "p cnf 11 8" + " " * 31 + "\n" + "".join(l + "\n" for l in lines)


class TraceKinds(unittest.TestCase):
    def test_result_and_merges_decide_the_kind(self):
        refutation = "p qrp 2 2\na 1 0\ne 2 0\n1 1 2 0 0\n2 -1 2 0 0\n3 -1 1 0 1 2 0\nr UNSAT\n"
        self.assertEqual(run_e2e.Trace(refutation).kind(), "refutation-ld")
        truth = "p qrp 1 1\ne 1 0\n1 1 0 0\n2 0 1 0\nr SAT\n"
        self.assertEqual(run_e2e.Trace(truth).kind(), "truth-plain")

    def test_zorv_kind_comes_from_the_last_empty_constraint(self):
        zorv = "e 1 0 \n1 0 0 0\n2 1 1 0 0\n3 1 0 2 0\n"
        self.assertTrue(run_e2e.Trace(zorv).is_truth())
        self.assertFalse(run_e2e.Trace(zorv.replace("3 1 0 2 0", "3 0 0 1 0")).is_truth())

    def test_converter_adds_the_type_and_drops_header_and_result(self):
        qrp = "c made by hand\np qrp 1 1\ne 1 0\n1 1 0 0\n2 0 1 0\nr SAT\n"
        self.assertEqual(qrp_to_zorv.convert(qrp), "e 1 0\n1 1 1 0 0\n2 1 0 1 0\n")
        self.assertIn("1 0 1 0 0", qrp_to_zorv.convert(qrp.replace("r SAT", "r UNSAT")))


class FormulaPart(unittest.TestCase):
    def test_refutation_copies_the_clause_lines(self):
        self.assertIsNone(run_e2e.check_formula_part(cnf("1 2 0", "-3 0", "4 0"), FORMULA, False))
        self.assertIn("line 2", run_e2e.check_formula_part(cnf("1 2 0", "-3  0"), FORMULA, False))
        self.assertIn("line 1", run_e2e.check_formula_part(cnf("-3 0", "1 2 0"), FORMULA, False))

    def test_truth_encodes_each_clause_with_a_selector(self):
        good = ["-1 10 0", "-2 10 0", "1 2 -10 0", "3 11 0", "-3 -11 0", "-10 -11  0", "12 -1 0"]
        self.assertIsNone(run_e2e.check_formula_part(cnf(*good), FORMULA, True))
        faults = {
            "missing negated selectors": good[:5],
            "wrong sign": ["1 10 0"] + good[1:],
            "shared selector": ["-1 10 0", "-2 10 0", "1 2 -10 0", "3 10 0", "-3 -10 0", "-10 -10 0"],
            "selector of the formula": ["-1 3 0", "-2 3 0", "1 2 -3 0", "3 11 0", "-3 -11 0", "-3 -11 0"],
            "selector in the certificate": good[:6] + ["-11 4 0"],
        }
        for name, lines in faults.items():
            self.assertIsNotNone(run_e2e.check_formula_part(cnf(*lines), FORMULA, True), name)

    def test_empty_matrix_gives_the_empty_clause(self):
        self.assertIsNone(run_e2e.check_formula_part(cnf(" 0"), "p cnf 1 0\ne 1 0\n", True))


class Layouts(unittest.TestCase):
    def test_clauses_up_to_their_zero_wherever_the_lines_break(self):
        text = "\n\nc x\np cnf 3 4\ne 1 2 3 0\n1 2 0 -3 0\n2\nc y\n\n-1 0\n 3 0 \n"
        self.assertEqual(run_e2e.formula_clauses(text),
                         [(None, [1, 2]), (None, [-3]), (None, [2, -1]), (" 3 0 ", [3])])

    def test_a_clause_that_does_not_stand_alone_is_written_on_its_own_line(self):
        text = "p cnf 2 2\ne 1 2 0\n1 0 -2 0\n"
        self.assertIsNone(run_e2e.check_formula_part(cnf("1 0", "-2 0", "3 0"), text, False))
        self.assertIn("line 1", run_e2e.check_formula_part(cnf("1 0 -2 0"), text, False))

    def test_every_layout_keeps_the_clauses_and_changes_the_text(self):
        clauses = [c for _, c in run_e2e.formula_clauses(FORMULA)]
        for layout in run_e2e.LAYOUTS:
            text = run_e2e.relayout(FORMULA, layout)
            self.assertNotEqual(text, FORMULA, layout)
            self.assertEqual([c for _, c in run_e2e.formula_clauses(text)], clauses, layout)
        self.assertTrue(run_e2e.relayout(FORMULA, "blank-lines").startswith("c x\n\n\np cnf"))


class Outcome(unittest.TestCase):
    def test_no_case_at_all_is_a_skip_not_a_pass(self):
        with tempfile.TemporaryDirectory() as empty:
            status = run_e2e.main(["--kelvorn", "true", "--grat-check", "true", "--kinds", "real",
                                   "--shared-dir", empty])
        self.assertEqual(status, run_e2e.EXIT_SKIPPED)


class Generator(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def generate(self, *args):
        path = os.path.join(self.dir, "f.qdimacs")
        gen_qbf.main(list(args) + ["-o", path])
        with open(path) as f:
            return f.read()

    def test_same_arguments_same_formula(self):
        a = self.generate("random", "--seed", "5")
        self.assertEqual(a, self.generate("random", "--seed", "5"))
        self.assertNotEqual(a, self.generate("random", "--seed", "6"))

    @unittest.skipUnless(shutil.which("depqbf"), "needs depqbf")
    def test_crafted_families_have_their_truth_values(self):
        expected = [(["kbkf", "--t", "4"], 20), (["qparity", "--n", "4"], 20), (["lqparity", "--n", "3"], 20),
                    (["eq", "--n", "3"], 20), (["parity-true", "--n", "3"], 10),
                    (["kbkf", "--t", "3", "--negate"], 10), (["eq", "--n", "3", "--negate"], 10)]
        for args, status in expected:
            self.generate(*args)
            r = subprocess.run(["depqbf", os.path.join(self.dir, "f.qdimacs")], stdout=subprocess.DEVNULL)
            self.assertEqual(r.returncode, status, args)

    @unittest.skipUnless(shutil.which("depqbf"), "needs depqbf")
    def test_random_formulas_come_out_both_ways(self):
        results = set()
        for seed in range(1, 9):
            self.generate("random", "--seed", str(seed))
            r = subprocess.run(["depqbf", os.path.join(self.dir, "f.qdimacs")], stdout=subprocess.DEVNULL)
            results.add(r.returncode)
        self.assertEqual(results, {10, 20})


if __name__ == "__main__":
    unittest.main()
