// The certificate as an AIGER circuit: gates of the recorded graph turned
// into AND gates, the dependency check, and the files written, from small
// hand-made graphs; the translator's refusal of a certificate that fails
// the dependency check; and certificates of partial reductions that check.
#include <climits>

#include "aiger_certificate.h"
#include "proof_translator.h"
#include "test_support.h"

using test_support::slurp;
using test_support::write_file;

namespace {

class AigerCertificateTest : public test_support::ScratchDirTest {
protected:
  // Settings of a run on the formula and proof written to f.qdimacs and
  // p.qrp.
  Settings run_on(const std::string &formula, const std::string &proof) const {
    write_file(path("f.qdimacs"), formula);
    write_file(path("p.qrp"), proof);
    Settings settings;
    settings.proof_file = path("p.qrp");
    settings.formula_file = path("f.qdimacs");
    return settings;
  }
};

// Prefix e 1, a 2, e 3, a 4 (depths 1 .. 4): a countermodel reads 1 and 3.
void add_ports(AigerCertificate &aig) {
  aig.add_input(1, 1);
  aig.add_input(3, 3);
  aig.add_output(2, 2);
  aig.add_output(4, 4);
}

TEST_F(AigerCertificateTest, WritesGatesAboveTheFormulaAndConstantsForUndefinedOutputs) {
  CertificateGraph graph;
  // 4 <-> (1 | -3): one AND gate, -(-1 & 3).
  graph.define(CertificateGraph::or_kind, 4, {1, -3});
  AigerCertificate aig(graph, 4, 5);
  add_ports(aig);
  std::string error;
  ASSERT_TRUE(aig.build(error)) << error;
  int output = 0, input = 0;
  EXPECT_FALSE(aig.find_dependency_violation(output, input));
  EXPECT_EQ(aig.constant_output(0), 0); // 2 is never defined
  EXPECT_EQ(aig.constant_output(1), -1);
  ASSERT_TRUE(aig.write(path("c.aag"), false, "note", error)) << error;
  EXPECT_EQ(slurp(path("c.aag")), "aag 5 2 0 2 1\n2\n6\n0\n11\n10 6 3\n"
                                  "i0 1\ni1 3\no0 2\no1 4\nc\nnote\n");
  ASSERT_TRUE(aig.write(path("c.aig"), true, "", error)) << error;
  // Inputs 1, 2 (variables 1 and 3), the gate 3 = 2 & -1: deltas 6 - 4, 4 - 3.
  EXPECT_EQ(slurp(path("c.aig")), std::string("aig 3 2 0 2 1\n0\n7\n") + '\x02' + '\x01' +
                                      "i0 1\ni1 3\no0 2\no1 4\n");
}

TEST_F(AigerCertificateTest, FoldsConstantsAndDropsGatesNoOutputUses) {
  CertificateGraph graph;
  // 2 <-> ite(1, true, false) = 1; 6 <-> (1 & 3), which no output reads.
  graph.define_ite(2, 1, INT_MAX, -INT_MAX);
  graph.define(CertificateGraph::and_kind, 6, {1, 3});
  // 4 <-> (5 <-> 5) with 5 <-> (1 & 3): true, and the gate of 5 is left over.
  graph.define(CertificateGraph::equiv_kind, 4, {5, 5});
  graph.define(CertificateGraph::and_kind, 5, {1, 3});
  AigerCertificate aig(graph, 4, 6);
  add_ports(aig);
  std::string error;
  ASSERT_TRUE(aig.build(error)) << error;
  EXPECT_EQ(aig.and_count(), 0u);
  EXPECT_EQ(aig.constant_output(1), 1);
  ASSERT_TRUE(aig.write(path("c.aag"), false, "", error));
  EXPECT_EQ(slurp(path("c.aag")), "aag 3 2 0 2 0\n2\n6\n2\n1\ni0 1\ni1 3\no0 2\no1 4\n");
}

TEST_F(AigerCertificateTest, NamesTheOutputThatReadsALaterInput) {
  CertificateGraph graph;
  // 2 <-> (1 & 7), 7 <-> (4 | 1), 4 <-> -3: the cone of 2 holds 3.
  graph.define(CertificateGraph::and_kind, 2, {1, 7});
  graph.define(CertificateGraph::or_kind, 7, {4, 1});
  graph.define(CertificateGraph::and_kind, 4, {-3});
  AigerCertificate aig(graph, 4, 7);
  add_ports(aig);
  std::string error;
  ASSERT_TRUE(aig.build(error)) << error;
  int output = 0, input = 0;
  ASSERT_TRUE(aig.find_dependency_violation(output, input));
  EXPECT_EQ(output, 2);
  EXPECT_EQ(input, 3);
}

TEST_F(AigerCertificateTest, RefusesCyclesAndDefinedInputs) {
  std::string error;
  {
    CertificateGraph graph;
    graph.define(CertificateGraph::and_kind, 2, {1, 6});
    graph.define(CertificateGraph::or_kind, 6, {-2, 3});
    AigerCertificate aig(graph, 4, 6);
    add_ports(aig);
    EXPECT_FALSE(aig.build(error));
    EXPECT_NE(error.find("cyclic"), std::string::npos) << error;
  }
  {
    CertificateGraph graph;
    graph.define(CertificateGraph::and_kind, 3, {1});
    AigerCertificate aig(graph, 4, 4);
    add_ports(aig);
    EXPECT_FALSE(aig.build(error));
    EXPECT_EQ(error, "the certificate defines variable 3, which is an input");
  }
}

TEST(CertificateGraphTest, RecordsTheFirstVariableDefinedTwice) {
  CertificateGraph graph;
  graph.define(CertificateGraph::or_kind, 5, {1, 2});
  EXPECT_EQ(graph.redefined, 0);
  graph.define(CertificateGraph::and_kind, 5, {1, 2});
  graph.define(CertificateGraph::and_kind, 1, {2});
  graph.define(CertificateGraph::and_kind, 1, {2});
  EXPECT_EQ(graph.redefined, 5);
}

// A refutation in which the universal 2 is never reduced; a definition of 2
// that reads the later existential 3, put into the graph before the run,
// must end the run with the internal error and without the circuit.
TEST_F(AigerCertificateTest, TranslationFailsOnADependencyViolation) {
  Settings settings = run_on("p cnf 3 2\ne 1 0\na 2 0\ne 3 0\n1 0\n-1 0\n",
                             "p qrp 3 2\ne 1 0\na 2 0\ne 3 0\n1 1 0 0\n2 -1 0 0\n"
                             "3 0 1 2 0\nr UNSAT\n");
  settings.aiger_file = path("c.aag");
  for (bool inject : {false, true}) {
    SCOPED_TRACE(inject ? "violation" : "clean");
    test_support::CoutCapture out;
    ProofTranslator translator(settings);
    ASSERT_TRUE(translator.certificate_graph);
    if (inject)
      translator.certificate_graph->define(CertificateGraph::and_kind, 2, {3});
    EXPECT_EQ(translator.translate(), !inject);
    if (inject) {
      EXPECT_NE(out.str().find("ERROR: internal error: the certificate's function of "
                               "variable 2 depends on variable 3, which is not "
                               "quantified before it"),
                std::string::npos)
          << out.str();
      EXPECT_FALSE(std::filesystem::exists(path("c.aag")));
      EXPECT_EQ(out.str().find("OK"), std::string::npos);
    } else {
      EXPECT_EQ(slurp(path("c.aag")), "aag 3 2 0 1 0\n2\n6\n0\ni0 1\ni1 3\no0 2\nc\n"
                                      "countermodel: a function of the existential "
                                      "variables per universal one\n");
      std::filesystem::remove(path("c.aag"));
    }
  }
}

// Variable numbers far beyond a real formula's would make the tables by
// variable huge: with a certificate circuit asked for, the run refuses them
// before the translation.
TEST_F(AigerCertificateTest, RefusesHugeVariableNumbers) {
  Settings settings = run_on("p cnf 100000000 1\ne 100000000 0\n100000000 0\n",
                             "p qrp 100000000 1\ne 100000000 0\n1 100000000 0 0\n"
                             "2 -100000000 0 0\n3 0 1 2 0\nr UNSAT\n");
  settings.qdo_file = path("s.qdo");
  test_support::CoutCapture out;
  ProofTranslator translator(settings);
  EXPECT_FALSE(translator.translate());
  EXPECT_NE(out.str().find("ERROR: the certificate circuit takes variables up to "
                           "67108863, the formula and proof have 100000000"),
            std::string::npos)
      << out.str();
  EXPECT_FALSE(std::filesystem::exists(path("s.qdo")));
}

// Reductions that leave a later variable of the reduced kind in the
// constraint. The translation reduces it with the step, so every function
// reads only variables quantified before its own: the certificate passes
// cert_check, and the .cnf, .rup and .grat still check. Most proofs need
// the function of 2 to read 1, and the one of 4 to read 3.
struct PartialReductionCase {
  const char *name, *formula, *proof;
  bool truth;
};

const PartialReductionCase partial_reduction_cases[] = {
    // -2 reduced from (-1 -2 4), 4 left to the next line.
    {"refutation",
     "p cnf 4 3\ne 1 0\na 2 0\ne 3 0\na 4 0\n1 3 4 0\n1 -3 -4 0\n-1 -2 4 0\n",
     "p qrp 4 3\ne 1 0\na 2 0\ne 3 0\na 4 0\n1 1 3 4 0 0\n2 1 -3 -4 0 0\n"
     "3 -1 -2 4 0 0\n4 1 3 0 1 0\n5 1 -3 0 2 0\n6 1 0 4 5 0\n7 -1 4 0 3 0\n"
     "8 -1 0 7 0\n9 0 6 8 0\nr unsat\n",
     false},
    // The same with terms: 2 reduced from the term (-1 2 4), 4 left.
    {"proof of truth", "p cnf 4 3\na 1 0\ne 2 0\na 3 0\ne 4 0\n1 2 0\n1 4 0\n-1 3 -4 0\n",
     "p qrp 4 3\na 1 0\ne 2 0\na 3 0\ne 4 0\n1 1 3 4 0 0\n2 1 -3 -4 0 0\n"
     "3 -1 2 4 0 0\n4 1 3 0 1 0\n5 1 -3 0 2 0\n6 1 0 4 5 0\n7 -1 4 0 3 0\n"
     "8 -1 0 7 0\n9 0 6 8 0\nr sat\n",
     true},
    // Long-distance: -2 reduced from (-1 -2 -4 4), the merged 4 left.
    {"merged literal left",
     "p cnf 4 4\ne 1 0\na 2 0\ne 3 0\na 4 0\n-1 -2 3 4 0\n-1 -3 -4 0\n1 4 0\n1 -4 0\n",
     "p qrp 4 4\ne 1 0\na 2 0\ne 3 0\na 4 0\n1 -1 -2 3 4 0 0\n2 -1 -3 -4 0 0\n"
     "3 1 4 0 0\n4 1 -4 0 0\n5 -1 -2 -4 4 0 1 2 0\n6 -1 -4 4 0 5 0\n7 -1 0 6 0\n"
     "8 1 0 3 0\n9 0 8 7 0\nr unsat\n",
     false},
    // The same with terms, the merged 4 left in (-1 -4 4).
    {"merged literal left in a term",
     "p cnf 4 2\na 1 0\ne 2 0\na 3 0\ne 4 0\n1 2 -3 0\n1 3 -4 0\n",
     "p qrp 4 4\na 1 0\ne 2 0\na 3 0\ne 4 0\n1 -1 2 3 4 0 0\n2 -1 -3 -4 0 0\n"
     "3 1 4 0 0\n4 1 -4 0 0\n5 -1 2 -4 4 0 1 2 0\n6 -1 -4 4 0 5 0\n7 -1 0 6 0\n"
     "8 1 0 3 0\n9 0 8 7 0\nr sat\n",
     true},
    // A resolution step that merges 4 and reduces -2 in one line.
    {"merged and reduced in one step",
     "p cnf 4 4\ne 1 0\na 2 0\ne 3 0\na 4 0\n-1 -2 3 4 0\n-1 -3 -4 0\n1 4 0\n1 -4 0\n",
     "p qrp 4 4\ne 1 0\na 2 0\ne 3 0\na 4 0\n1 -1 -2 3 4 0 0\n2 -1 -3 -4 0 0\n"
     "3 1 4 0 0\n4 1 -4 0 0\n5 -1 -4 4 0 1 2 0\n7 -1 0 5 0\n8 1 0 3 0\n9 0 8 7 0\n"
     "r unsat\n",
     false},
    // 3 left in (1 3) and -2 in (-1 -2), both of the block of the reduced
    // variable: the arrays of 2 and 3 must not read each other.
    {"a universal of the same block left",
     "p cnf 3 2\ne 1 0\na 2 3 0\n1 2 3 0\n-1 -2 -3 0\n",
     "p qrp 3 2\ne 1 0\na 2 3 0\n1 1 2 3 0 0\n2 -1 -2 -3 0 0\n3 1 3 0 1 0\n4 1 0 3 0\n"
     "5 -1 -2 0 2 0\n6 -1 0 5 0\n7 0 4 6 0\nr unsat\n",
     false},
    // Only the later universal is left: the step itself reaches the empty
    // clause, and the proof's own empty clause comes after it.
    {"nothing left before the later universal",
     "p cnf 3 2\na 1 0\ne 2 0\na 3 0\n-1 3 0\n2 0\n",
     "p qrp 3 2\na 1 0\ne 2 0\na 3 0\n1 -1 3 0 0\n2 2 0 0\n3 3 0 1 0\n4 0 3 0\n"
     "r unsat\n",
     false},
};

TEST_F(AigerCertificateTest, PartialReductionsGiveCertificatesThatCheck) {
  for (const PartialReductionCase &c : partial_reduction_cases) {
    SCOPED_TRACE(c.name);
    Settings settings = run_on(c.formula, c.proof);
    settings.aiger_file = path("c.aag");
    {
      test_support::CoutCapture out;
      ProofTranslator translator(settings);
      ASSERT_TRUE(translator.translate()) << out.str();
    }
    const test_support::RunResult check =
        test_support::run_program(CERT_CHECK_BINARY, {c.truth ? "--true" : "--false",
                                                      path("f.qdimacs"), path("c.aag")});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "valid\n") << check.err;
    EXPECT_EQ(test_support::grat_verdict(path("p.qrp")), "valid");
  }
}

} // namespace
