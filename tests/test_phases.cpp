// Phase variables, eflits and shadow clauses: the definitions written to the
// .qrat file and the certificate, and the GRAT ids recorded for them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "proof_translator.h"
#include "test_support.h"

namespace {

using test_support::CoutCapture;

using Lits = std::vector<int>;
constexpr int P = INT_MAX, N = -INT_MAX;

// Ten formula clauses and five certificate clauses already written: the next
// certificate clause has GRAT id 16. Variables up to 20 are in use.
class Phases : public test_support::ScratchDirTest {
protected:
  std::string proof;
  std::unique_ptr<ProofTranslator> t;

  void SetUp() override {
    ScratchDirTest::SetUp();
    proof = path("proof.qrp");
    t.reset(new ProofTranslator(proof, "", 0, false, false));
    t->positive_phase = P;
    t->negative_phase = N;
    t->formula_clause_count = 10;
    t->certificate->id_base = 10;
    t->certificate->clause_count = 5;
    t->max_var = 20;
  }
  void TearDown() override {
    t.reset();
    ScratchDirTest::TearDown();
  }

  std::string qrat_text() {
    t->qrat_writer.close();
    return test_support::slurp_output(proof + ".qrat");
  }
  // The clause lines after the 48-byte problem line.
  std::string certificate_text() {
    t->certificate->close_circuit();
    return test_support::slurp_output(proof + ".cert").substr(48);
  }
  // The variables with a phase in a line, in list order.
  Lits variables(uint32_t id) {
    Lits result;
    for (const LinePhase &p : t->phases[id])
      result.push_back(p.variable);
    return result;
  }
  // The id of the first definition clause of a side.
  int def_id(int pivot, int v) {
    auto it = t->phase_def_ids.find(PivotPhasePair{pivot, v});
    if (it == t->phase_def_ids.end())
      return 0;
    return it->second.gives_v ? it->second.gives_v : it->second.gives_not_v;
  }
};

TEST_F(Phases, DefaultPhaseBySign) {
  EXPECT_EQ(t->get_phase(1, 5), P);
  EXPECT_EQ(t->get_phase(1, -5), N);
  t->phases[1] = {{5, 33}};
  EXPECT_EQ(t->get_phase(1, -5), 33);
  EXPECT_EQ(t->get_phase(2, -5), N);
}

TEST_F(Phases, EflitFallsBackToLiteral) {
  EXPECT_EQ(t->get_eflit(-7, N), -7);
  EXPECT_EQ(t->get_eflit(7, 33), 7);
  t->eflits[VarPhasePair{7, 33}] = 40;
  EXPECT_EQ(t->get_eflit(-7, 33), 40);
  EXPECT_EQ(t->get_eflit(7, 34), 7);
}

/*------------------------------------------------------------------------*/

struct PhaseDefinitionCase {
  const char *name;
  int pivot, left_phase, right_phase;
  const char *qrat, *certificate;
  int clauses, pivot_id, negated_pivot_id;
};

void PrintTo(const PhaseDefinitionCase &c, std::ostream *os) { *os << c.name; }

// The new phase variable is 21 in every case.
const PhaseDefinitionCase phase_definition_cases[] = {
    {"positive_negative", 3, P, N, "e 21 3  0\n21 3 0\n-21 -3 0\n", "3 21 0\n-3 -21 0\n",
     2, 16, 17},
    {"negative_positive", 3, N, P, "e 21 3  0\n-21 3 0\n21 -3 0\n", "3 -21 0\n-3 21 0\n",
     2, 16, 17},
    {"two_phase_variables", -3, 12, 15,
     "e 21 3 12 15  0\n21 -3 -12 0\n-21 -3 12 0\n21 3 -15 0\n-21 3 15 0\n",
     "-3 -12 21 0\n-3 12 -21 0\n3 -15 21 0\n3 15 -21 0\n", 4, 16, 18},
    {"variable_then_constant", 3, 12, N,
     "e 21 3 12  0\n21 3 -12 0\n-21 3 12 0\n-21 -3 0\n",
     "3 -12 21 0\n3 12 -21 0\n-3 -21 0\n", 3, 16, 18},
    {"constant_then_variable", 3, P, 15,
     "e 21 3 15  0\n21 3 0\n21 -3 -15 0\n-21 -3 15 0\n",
     "3 21 0\n-3 -15 21 0\n-3 15 -21 0\n", 3, 16, 17},
};

class PhaseDefinition : public Phases,
                        public ::testing::WithParamInterface<PhaseDefinitionCase> {};

TEST_P(PhaseDefinition, LinesAndIds) {
  const PhaseDefinitionCase &c = GetParam();
  const int v = t->update_phase(c.pivot, c.left_phase, c.right_phase);
  EXPECT_EQ(v, 21);
  EXPECT_EQ(t->max_var, 21);
  EXPECT_EQ(t->certificate->clause_count, 5 + c.clauses);
  EXPECT_EQ(def_id(c.pivot, v), c.pivot_id);
  EXPECT_EQ(def_id(-c.pivot, v), c.negated_pivot_id);
  // The same merge seen from the other parent finds the same variable.
  auto merge =
      t->phase_merges.find(PivotPhasesTuple{-c.pivot, c.right_phase, c.left_phase});
  ASSERT_NE(merge, t->phase_merges.end());
  EXPECT_EQ(merge->second, v);
  EXPECT_TRUE(t->eflits.empty());
  EXPECT_EQ(qrat_text(), c.qrat);
  EXPECT_EQ(certificate_text(), c.certificate);
}

INSTANTIATE_TEST_SUITE_P(Phases, PhaseDefinition,
                         ::testing::ValuesIn(phase_definition_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Phases, EflitDefinitionFollowsPhaseDefinition) {
  const int v = t->update_phase(3, P, N);
  const int e = t->make_eflit(4, v);
  EXPECT_EQ(e, 22);
  EXPECT_EQ(t->eflit_def_ids[e].first, 18);
  EXPECT_EQ(t->certificate->clause_count, 11);
  EXPECT_TRUE(t->eflits.empty()); // entered by the caller
  EXPECT_EQ(qrat_text(),
            "e 21 3  0\n21 3 0\n-21 -3 0\n"
            "e 22 4 21 0\n-22 -4 21 0\n-22 4 -21 0\n22 4 21 0\n22 -4 -21 0\n");
  EXPECT_EQ(certificate_text(), "3 21 0\n-3 -21 0\n"
                                "-22 -4 21 0\n-22 4 -21 0\n22 4 21 0\n22 -4 -21 0\n");
}

TEST_F(Phases, ExtensionLinesAreNotCountedAsClauses) {
  t->update_phase(-3, 12, 15);
  t->make_eflit(4, 21);
  EXPECT_EQ(t->qrat_writer.clause_count, 8);
}

/*------------------------------------------------------------------------*/

class Shadow : public Phases {
protected:
  // Variable 4 has phase variable 21 in line 7, and eflit 30 under it.
  void SetUp() override {
    Phases::SetUp();
    t->phases[7] = {{4, 21}};
    t->eflits[VarPhasePair{4, 21}] = 30;
  }
};

TEST_F(Shadow, MergedVariableBecomesItsEflitOnce) {
  t->clauses[7] = {-4, 4, 6};
  EXPECT_EQ(t->shadow(7), Lits({30, 6}));
  t->clauses[7] = {4, 6};
  EXPECT_EQ(t->shadow(7), Lits({30, 6}));
  t->clauses[7] = {-4, 6};
  EXPECT_EQ(t->shadow(7), Lits({6}));
}

TEST_F(Shadow, LiteralsWithoutEflitStay) {
  t->clauses[8] = {-4, 4, 6};
  EXPECT_EQ(t->shadow(8), Lits({-4, 4, 6}));
  // A phase variable without an eflit leaves the literal as it is.
  t->clauses[7] = {-5, 6};
  t->phases[7].push_back({5, 22});
  EXPECT_EQ(t->shadow(7), Lits({-5, 6}));
}

TEST_F(Shadow, TraceAtVerbosityThree) {
  t->clauses[7] = {-4, 4, 6};
  t->clauses[8] = {6};
  t->verbosity = 3;
  CoutCapture capture;
  t->shadow(7);
  t->shadow(8); // no phase variables, no trace
  EXPECT_EQ(capture.str(), "Shadow clause for step 7: 30(4) 6(6)\n");
}

/*------------------------------------------------------------------------*/

// Merged variables get an entry of their own and their phases in both
// parents; any other variable keeps the left parent's phase, else the right
// one's.
TEST_F(Phases, ResolventPhasesFromParentsAndMerges) {
  ProofTranslator::StepLists &step = t->step_lists;
  step.left_id = 1;
  step.right_id = 2;
  step.result_id = 3;
  step.merged = {4, 9};
  t->phases[1] = {{4, 21, 50}, {6, 25}, {8, 28}};
  t->phases[2] = {{5, 30}, {6, 31}, {9, 39}};

  t->merge_parent_phases(step);
  EXPECT_EQ(variables(3), Lits({4, 5, 6, 8, 9}));
  EXPECT_EQ(t->get_phase(3, 5), 30);
  EXPECT_EQ(t->get_phase(3, -6), 25);
  EXPECT_EQ(t->get_phase(3, 8), 28);
  ASSERT_EQ(step.merge_sides.size(), 2u);
  EXPECT_EQ(step.merge_sides[0].left_phase, 21);
  EXPECT_EQ(step.merge_sides[0].right_phase, N);
  EXPECT_EQ(step.merge_sides[0].left_eflit, 50);
  EXPECT_EQ(step.merge_sides[0].slot, 0u);
  EXPECT_EQ(step.merge_sides[1].left_phase, P);
  EXPECT_EQ(step.merge_sides[1].right_phase, 39);
  EXPECT_EQ(step.merge_sides[1].left_eflit, 0);
  EXPECT_EQ(step.merge_sides[1].slot, 4u);
}

TEST_F(Phases, PhasesOutsideTheClauseAreDropped) {
  t->clauses[1] = {-4, 4, 6};
  t->phases[1] = {{3, 20}, {4, 21}, {5, 22}, {6, 25}, {7, 27}};
  t->drop_phases_outside_clause(1);
  EXPECT_EQ(variables(1), Lits({4, 6}));
  EXPECT_EQ(t->get_phase(1, 6), 25);
}

TEST_F(Phases, ForgetDropsEverythingOfTheLine) {
  t->clauses[1] = {-4, 4};
  t->clauses[2] = {4};
  t->grat_ids[1] = -3;
  t->grat_ids[2] = -4;
  t->phases[1] = {{4, 21}};
  t->phases[2] = {{4, 21}};

  t->forget(1);
  EXPECT_EQ(t->clauses.count(1), 0u);
  EXPECT_EQ(t->grat_ids.count(1), 0u);
  EXPECT_EQ(t->phases.count(1), 0u);
  EXPECT_EQ(t->get_phase(2, 4), 21);
  EXPECT_EQ(t->clauses.count(2), 1u);

  t->forget(9); // nothing kept for it
  EXPECT_EQ(t->clauses.size(), 1u);
}

} // namespace
