// Step translation: the lemmas, hints and certificate entries of resolution
// and reduction steps. Exact sequences are checked for the small cases; every
// proof built here is also run through a strict GRAT checker (each hint must
// be unit, each conflict falsified), which is what a real checker demands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "proof_translator.h"
#include "test_support.h"

namespace {

constexpr int P = 2147483647;

// The lines of an output of the translator under test.
std::vector<std::string> read_lines(const std::string &name) {
  std::ifstream in(output_files::where(name));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<int> parse_clause(const std::string &line) {
  std::istringstream in(line);
  std::vector<int> lits;
  for (int lit; in >> lit && lit;)
    lits.push_back(lit);
  return lits;
}

// Replays a GRAT item stream forwards, as a checker reads the .grat file
// from its end, and reports the first item that does not check.
class GratReplay {
  std::map<int, std::vector<int>> available;
  std::map<int, std::vector<int>> lemmas;
  std::unordered_map<int, bool> top;
  int lemma_base;

  static int value(const std::unordered_map<int, bool> &a, int lit) {
    auto it = a.find(std::abs(lit));
    if (it == a.end())
      return 0;
    return (it->second == (lit > 0)) ? 1 : -1;
  }
  int resolve(int ref) const { return ref < 0 ? lemma_base - ref : ref; }
  const std::vector<int> *clause(int ref) const {
    auto it = available.find(resolve(ref));
    return it == available.end() ? nullptr : &it->second;
  }
  // The clause must be unit: one open literal, all others false.
  bool propagate(std::unordered_map<int, bool> &a, int ref, std::string &why) const {
    const std::vector<int> *c = clause(ref);
    if (!c) {
      why = "unknown clause " + std::to_string(ref);
      return false;
    }
    int open = 0, count = 0;
    for (int lit : *c) {
      int v = value(a, lit);
      if (v > 0) {
        why = "satisfied hint " + std::to_string(ref);
        return false;
      }
      if (!v)
        open = lit, count++;
    }
    if (count != 1) {
      why = "hint " + std::to_string(ref) + " not unit (" + std::to_string(count) +
            " open)";
      return false;
    }
    a[std::abs(open)] = open > 0;
    return true;
  }
  bool falsified(const std::unordered_map<int, bool> &a, int ref) const {
    const std::vector<int> *c = clause(ref);
    if (!c)
      return false;
    for (int lit : *c)
      if (value(a, lit) >= 0)
        return false;
    return true;
  }

public:
  bool reached_conflict = false;

  GratReplay(const std::map<int, std::vector<int>> &formula,
             const std::vector<std::string> &cert, const std::vector<std::string> &rup,
             int formula_count)
      : available(formula) {
    int id = formula_count;
    for (size_t i = 1; i < cert.size(); i++)
      available[++id] = parse_clause(cert[i]);
    lemma_base = id;
    for (const std::string &line : rup)
      lemmas[++id] = parse_clause(line);
  }

  std::string run(const std::vector<int32_t> &buf) {
    size_t i = 0;
    auto at = [&](size_t k) { return k < buf.size() ? buf[k] : 0; };
    if (at(0) != GRATManager::RAT_COUNTS || at(1) != 0)
      return "stream does not start with 6 0";
    i = 2;
    while (i < buf.size()) {
      std::string why;
      const int code = buf[i++];
      if (code == GRATManager::UNIT_PROP) {
        for (; at(i); i++)
          if (!propagate(top, buf[i], why))
            return "unit item at " + std::to_string(i) + ": " + why;
        i++;
      } else if (code == GRATManager::RUP_LEMMA) {
        const int ref = buf[i++];
        auto it = lemmas.find(resolve(ref));
        if (it == lemmas.end())
          return "lemma " + std::to_string(ref) + " not in .rup";
        std::unordered_map<int, bool> a = top;
        for (int lit : it->second) {
          if (value(a, lit) > 0)
            return "lemma " + std::to_string(ref) + " satisfied at top level";
          a[std::abs(lit)] = lit < 0;
        }
        for (; at(i); i++)
          if (!propagate(a, buf[i], why))
            return "lemma " + std::to_string(ref) + ": " + why;
        i++;
        const int conflict = at(i++);
        if (!falsified(a, conflict))
          return "lemma " + std::to_string(ref) + ": conflict " +
                 std::to_string(conflict) + " not falsified";
        available[resolve(ref)] = it->second;
      } else if (code == GRATManager::CONFLICT) {
        if (!falsified(top, at(i++)))
          return "final conflict not falsified";
        reached_conflict = true;
      } else {
        return "unexpected item code " + std::to_string(code);
      }
    }
    return "";
  }
};

class StepTranslation : public test_support::ScratchDirTest {
protected:
  static constexpr int F = 20; // formula clauses ahead of the certificate
  std::unique_ptr<ProofTranslator> t;
  std::map<int, std::vector<int>> formula;

  void SetUp() override {
    ScratchDirTest::SetUp();
    t.reset(new ProofTranslator(path("p.qrp"), "", 0, false, false));
    t->positive_phase = P;
    t->negative_phase = -P;
    t->formula_clause_count = F;
    t->certificate->id_base = F;
    t->term_lines.assign(200, false);
    t->grat.open_proof();
  }
  void TearDown() override {
    t.reset();
    ScratchDirTest::TearDown();
  }

  void declare(int var, unsigned depth, bool universal) {
    t->var_data[var] = qdata{depth, universal};
    if (var > t->max_var)
      t->max_var = var;
  }
  // A proof line that stands for formula clause `grat_id`.
  void input(uint32_t id, std::vector<int> lits, int grat_id) {
    formula[grat_id] = lits;
    t->clauses[id] = std::move(lits);
    t->grat_ids[id] = grat_id;
  }
  int step(uint32_t left, uint32_t right, uint32_t result, std::vector<int> lits) {
    t->clauses[result] = std::move(lits);
    return t->translate_resolution_step(left, right, result);
  }
  void close_writers() {
    t->rup_writer.close();
    t->qrat_writer.close();
    t->certificate->close_circuit(t->max_var);
  }
  std::vector<std::string> rup() { return read_lines(dir + "/p.qrp.rup"); }
  std::vector<std::string> qrat() { return read_lines(dir + "/p.qrp.qrat"); }
  std::vector<std::string> cert() { return read_lines(dir + "/p.qrp.cert"); }
  std::vector<int32_t> items() const {
    return std::vector<int32_t>(t->grat.buffer.begin() + 2, t->grat.buffer.end());
  }
  // Closes the writers and replays the stream, with the conflict item when
  // the proof has one.
  std::string replay(bool *conflict = nullptr) {
    if (t->conflict_id)
      t->grat.conflict_clause(t->conflict_id);
    close_writers();
    GratReplay r(formula, cert(), rup(), F);
    std::string result = r.run(t->grat.buffer);
    if (conflict)
      *conflict = r.reached_conflict;
    return result;
  }
  // The prefix e 1 2 | a 3 5 | e 4 used by most cases.
  void standard_prefix() {
    declare(1, 1, false);
    declare(2, 1, false);
    declare(3, 2, true);
    declare(5, 2, true);
    declare(4, 3, false);
  }
};

using V = std::vector<int>;
using S = std::vector<std::string>;

TEST_F(StepTranslation, PlainResolutionIsOneLemmaWithRightParentAsHint) {
  standard_prefix();
  input(1, {1, 2}, 3);
  input(2, {-1, 2}, 5);
  ASSERT_EQ(step(1, 2, 10, {2}), 0);
  EXPECT_EQ(items(), (V{3, -1, 5, 0, 3}));
  EXPECT_EQ(t->grat_ids[10], -1);
  EXPECT_EQ(t->stats.resolution_steps, 1u);
  EXPECT_EQ(t->stats.reduction_steps, 0u);
  EXPECT_EQ(replay(), "");
  EXPECT_EQ(rup(), (S{"2 0"}));
  EXPECT_EQ(qrat(), (S{"2 0"}));
}

TEST_F(StepTranslation, UnitClausesPropagateAndSetTheConflict) {
  standard_prefix();
  input(1, {2}, 4);
  input(2, {-2}, 7);
  ASSERT_EQ(step(1, 2, 10, {}), 0);
  EXPECT_EQ(items(), (V{1, 4, 0}));
  EXPECT_EQ(t->conflict_id, 7);
  bool conflict = false;
  EXPECT_EQ(replay(&conflict), "");
  EXPECT_TRUE(conflict);
  EXPECT_TRUE(rup().empty());
}

TEST_F(StepTranslation, FailedResolutionWritesNothing) {
  standard_prefix();
  input(1, {1}, 1);
  input(2, {-1}, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(step(1, 2, 42, {2}), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string tail = "Failed resolution step with id 42\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_TRUE(items().empty());
  EXPECT_FALSE(t->grat_ids.count(42));
  EXPECT_EQ(t->stats.resolution_steps, 1u);
}

// u in the left parent, -u in the right: a new phase variable v and eflit E,
// one merge lemma per side, then the pair (p | S), (S).
TEST_F(StepTranslation, FirstMergeWritesMergeLemmasAndTwoLemmaPair) {
  standard_prefix();
  input(1, {1, 3, 4}, 1);
  input(2, {-1, -3, 4}, 2);
  t->verbosity = 3;
  testing::internal::CaptureStdout();
  ASSERT_EQ(step(1, 2, 10, {-3, 3, 4}), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // v = 6 with (1 | 6) = F+1, (-1 | -6) = F+2; E = 7 defined by F+3 .. F+6.
  EXPECT_EQ(t->get_phase(10, 3), 6);
  EXPECT_EQ(t->eflits.at(VarPhasePair{3, 6}), 7);
  EXPECT_EQ(items(), (V{3, -1, F + 1, 0,  F + 6,       // (E | 1 | -3)
                        3, -2, F + 2, 0,  F + 5,       // (E | -1 | 3)
                        3, -3, -1,    0,  1,           // (1 | E | 4)
                        3, -4, -3,    -2, 0,     2})); // (E | 4)
  EXPECT_EQ(t->grat_ids[10], -4);
  EXPECT_EQ(t->eflit_lemmas.at(PivotEflitPair{1, 7}), 1);
  EXPECT_EQ(t->eflit_lemmas.at(PivotEflitPair{-1, 7}), 2);
  EXPECT_EQ(t->stats.variable_merges, 1u);
  EXPECT_EQ(t->stats.merge_steps, 1u);
  const std::string phase_line = "Phase of 3 in 10 is 6\n";
  EXPECT_NE(out.find(phase_line + phase_line), std::string::npos);
  EXPECT_EQ(replay(), "");
  EXPECT_EQ(rup(), (S{"7 1 -3 0", "7 -1 3 0", "1 7 4 0", "7 4 0"}));
  S q = qrat();
  ASSERT_GE(q.size(), 4u);
  EXPECT_EQ(S(q.end() - 4, q.end()), (S{"7 1 -3 0", "7 -1 3 0", "1 7 4 0", "7 4 0"}));
}

// The same merge seen from the other parent reuses v and E and writes no
// merge lemma; its hints name the lemmas of the first time, sides swapped.
TEST_F(StepTranslation, RepeatedMergeFromOtherSideReusesLemmas) {
  standard_prefix();
  input(1, {1, 3, 4}, 1);
  input(2, {-1, -3, 4}, 2);
  input(3, {-1, 2, -3}, 3);
  input(4, {1, 2, 3}, 4);
  ASSERT_EQ(step(1, 2, 10, {-3, 3, 4}), 0);
  const size_t before = t->grat.buffer.size();
  const int cert_before = t->certificate->clause_count;
  ASSERT_EQ(step(3, 4, 11, {2, -3, 3}), 0);
  EXPECT_EQ(t->certificate->clause_count, cert_before);
  EXPECT_EQ(V(t->grat.buffer.begin() + before, t->grat.buffer.end()),
            (V{3, -5, -2, 0, 3, 3, -6, -5, -1, 0, 4}));
  EXPECT_EQ(t->stats.variable_merges, 2u);
  EXPECT_EQ(replay(), "");
}

// Equal phase variables on both sides: no merge, the variable leaves the
// merged list, the step is a one-lemma step.
TEST_F(StepTranslation, EqualPhasesAreNoMerge) {
  standard_prefix();
  input(1, {1, 2, 3}, 1);
  input(2, {-1, 2, -3}, 2);
  ASSERT_EQ(step(1, 2, 10, {2, -3, 3}), 0); // v = 6, E = 7, lemmas 1 .. 4
  // Line 3 carries the same phase variable for 3, its shadow is (-2 | 7).
  input(3, {-2, -3, 3}, 3);
  formula[3] = {-2, 7};
  t->phases[3] = {{3, 6}};
  const size_t before = t->grat.buffer.size();
  const int cert_before = t->certificate->clause_count;
  ASSERT_EQ(step(10, 3, 11, {-3, 3}), 0);
  EXPECT_EQ(t->stats.variable_merges, 1u);
  EXPECT_EQ(t->stats.merge_steps, 1u);
  EXPECT_EQ(t->certificate->clause_count, cert_before);
  EXPECT_EQ(t->get_phase(11, 3), 6);
  EXPECT_EQ(V(t->grat.buffer.begin() + before, t->grat.buffer.end()),
            (V{3, -5, 3, 0, -4}));
  EXPECT_EQ(replay(), "");
}

// One simple reduction of 3: gate c = OR(S), entry 3 <-> (c & f), the unit
// lemma (c), the .qrat line U and its reduction line.
TEST_F(StepTranslation, SimpleReduction) {
  standard_prefix();
  input(1, {1, 3}, 1);
  input(2, {-1, 2}, 2);
  ASSERT_EQ(step(1, 2, 10, {2}), 0);
  // c = 6: (-2 | 6) F+1, (2 | -6) F+2; f = 7: (6 | -3) F+3, (7 | -3) F+4,
  // (-6 | -7 | 3) F+5.
  EXPECT_EQ(items(), (V{3, -1, F + 1, F + 3, 2, 0, 1, 1, -1, 0}));
  EXPECT_EQ(t->grat_ids[10], F + 2);
  EXPECT_EQ(t->countermodel_tails.at(3), 7);
  EXPECT_EQ(t->countermodel_lengths.at(3), 1u);
  EXPECT_EQ(t->true_propagations.at(3), (V{F + 5}));
  EXPECT_EQ(t->false_propagations.at(3), (V{F + 4}));
  EXPECT_EQ(t->stats.reduction_steps, 1u);
  EXPECT_EQ(t->stats.simple_reductions, 1u);
  EXPECT_EQ(t->stats.literal_reductions, 1u);
  EXPECT_EQ(replay(), "");
  EXPECT_EQ(rup(), (S{"6 0"}));
  EXPECT_EQ(qrat(), (S{"2 3 0", "u 3 2 0"}));
  EXPECT_EQ(cert(), (S{"p cnf 7 5" + std::string(38, ' '), "-2 6 0", "2 -6 0", "6 -3 0",
                       "7 -3 0", "-6 -7 3 0"}));
}

TEST_F(StepTranslation, FirstReductionOfNegativeLiteralDefinesVariable) {
  standard_prefix();
  input(1, {1, -3}, 1);
  ASSERT_EQ(step(1, 0, 10, {1}), 0);
  // c = 6 (F+1, F+2); 3 <-> (-6 | 7): (6 | 3) F+3, (-7 | 3) F+4,
  // (-6 | 7 | -3) F+5.
  EXPECT_EQ(items(), (V{3, -1, F + 1, F + 3, 0, 1, 1, -1, 0}));
  EXPECT_EQ(t->true_propagations.at(3), (V{F + 4}));
  EXPECT_EQ(t->false_propagations.at(3), (V{F + 5}));
  EXPECT_EQ(replay(), "");
  EXPECT_EQ(qrat(), (S{"1 -3 0", "u -3 1 0"}));
}

TEST_F(StepTranslation, ReductionToEmptyClauseIsTheConflict) {
  standard_prefix();
  input(1, {3}, 1);
  ASSERT_EQ(step(1, 0, 10, {}), 0);
  EXPECT_EQ(t->conflict_id, F + 1); // (-c)
  EXPECT_EQ(t->grat_ids[10], F + 1);
  bool conflict = false;
  EXPECT_EQ(replay(&conflict), "");
  EXPECT_TRUE(conflict);
  EXPECT_EQ(rup(), (S{"6 0"}));
}

TEST_F(StepTranslation, ReductionThatRemovesNothingSharesTheParentId) {
  standard_prefix();
  input(1, {1, 2}, 6);
  t->last_use[1] = 10;
  t->last_use[10] = 30;
  ASSERT_EQ(step(1, 0, 10, {1, 2}), 0);
  EXPECT_EQ(t->grat_ids[10], 6);
  EXPECT_EQ(t->last_use[1], 30u);
  EXPECT_EQ(t->conflict_id, 0);
  EXPECT_TRUE(items().empty());
}

// The definition clauses of every eflit are recorded when it is made; a
// merged reduction that finds none has met a broken invariant of the
// translation, which is reported and fails the run instead of going on with
// made-up hints.
TEST_F(StepTranslation, MissingEflitDefinitionIsAnInternalError) {
  standard_prefix();
  t->max_var = 20;
  input(1, {1, -3, 3}, 7);
  t->phases[1].push_back({3, 10});
  t->eflits[VarPhasePair{3, 10}] = 11;
  testing::internal::CaptureStdout();
  step(1, 0, 10, {1});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(t->internal_fault);
  EXPECT_EQ(out, "Internal error: no definition clauses of an eflit in the step with "
                 "id 10\n");
}

// Two merged reductions in a reduction-only step, with the eflits and phase
// variables given: the chain, its lemma, (t2), then the pairs for the second
// and the first merged reduction.
TEST_F(StepTranslation, TwoMergedReductionsExactSequence) {
  standard_prefix();
  t->max_var = 20;
  input(1, {1, -3, 3, -5, 5}, 7);
  for (auto [x, ph, e, def] :
       std::vector<std::array<int, 4>>{{3, 10, 11, 50}, {5, 12, 13, 60}}) {
    t->phases[1].push_back({x, ph}); // in variable order
    t->eflits[VarPhasePair{x, ph}] = e;
    t->eflit_def_ids[e] = EquivGateIds{def};
  }
  ASSERT_EQ(step(1, 0, 10, {1}), 0);
  const int b = F; // certificate ids are b + k
  EXPECT_EQ(items(),
            (V{3,      -1,     b + 6, 0,      b + 3, // (t2 | -c)
               3,      -2,     b + 6, b + 3,  b + 7,  b + 4,  b + 1,  0,      7, // (t2)
               1,      -2,     0,     3,      -3,     b + 3,  b + 11, b + 15, 61,
               0,      b + 8, // (t1 | -12)
               3,      -4,     -3,    b + 3,  b + 14, b + 18, b + 10, b + 17, 60,
               0,      b + 8,  1,     -4,     0,      3,      -5,     b + 23, b + 27,
               51,     0,      b + 5, // (c | -10)
               3,      -6,     -5,    b + 26, b + 30, b + 22, b + 29, 50,     0,
               b + 5,  1,      -6,    0,      1,      b + 9,  b + 12, 0,      1,
               b + 21, b + 24, 0}));
  EXPECT_EQ(t->grat_ids[10], b + 2);
  EXPECT_EQ(t->true_propagations.at(5), (V{b + 17, b + 19}));
  EXPECT_EQ(t->false_propagations.at(5), (V{b + 16, b + 20}));
  EXPECT_EQ(t->true_propagations.at(3), (V{b + 29, b + 31}));
  EXPECT_EQ(t->false_propagations.at(3), (V{b + 28, b + 32}));
  EXPECT_EQ(t->countermodel_tails.at(5), 27);
  EXPECT_EQ(t->countermodel_tails.at(3), 31);
  EXPECT_EQ(t->countermodel_lengths.at(3), 2u);
  EXPECT_EQ(t->stats.merged_reductions, 2u);
  close_writers();
  EXPECT_EQ(rup(), (S{"23 -21 0", "23 0", "22 -12 0", "22 0", "21 -10 0", "21 0"}));
  EXPECT_EQ(qrat(), (S{"1 11 13 0", "1 11 -12 5 0", "u 5 1 11 -12 0", "1 11 -5 0",
                       "u -5 1 11 0", "1 -10 3 0", "u 3 1 -10 0", "1 -3 0", "u -3 1 0"}));
}

// A resolution that merges two variables and reduces both: one phase
// variable for both (same pivot and phases), an eflit each, the unreduced
// lemma pair through (p | t2) and the merged-reduction lemmas, all checkable.
TEST_F(StepTranslation, MergeAndMergedReductionsInOneStepCheck) {
  standard_prefix();
  input(1, {1, 2, 3, 5}, 1);
  input(2, {-1, 2, -3, -5}, 2);
  ASSERT_EQ(step(1, 2, 10, {2}), 0);
  ASSERT_EQ(t->phase_merges.size(), 1u);
  const int v = t->phase_merges.begin()->second;
  EXPECT_NE(t->eflits.at(VarPhasePair{3, v}), t->eflits.at(VarPhasePair{5, v}));
  // Reduced, 3 and 5 keep no phase in the resolvent.
  EXPECT_FALSE(t->has_phase(10, 3) || t->has_phase(10, 5));
  EXPECT_EQ(t->stats.merged_reductions, 2u);
  EXPECT_EQ(t->stats.merge_steps, 1u);
  EXPECT_EQ(replay(), "");
  // The .qrat line of the first unreduced lemma is (p | U), its .rup lemma
  // (p | t2).
  S r = rup();
  S q = qrat();
  const int c = 9, t2 = 11; // after v = 6 and eflits 7, 8
  auto it = std::find(r.begin(), r.end(), "1 " + std::to_string(t2) + " 0");
  EXPECT_NE(it, r.end());
  EXPECT_NE(std::find(q.begin(), q.end(), "1 2 7 8 0"), q.end());
  EXPECT_NE(std::find(r.begin(), r.end(), std::to_string(c) + " 0"), r.end());
}

// The same literal reduced from a chain of clauses: propagation lists grow
// to 5 and are packed into one lemma before the next entry uses them.
TEST_F(StepTranslation, PropagationListsArePackedAboveFourEntries) {
  declare(3, 2, true);
  for (int i = 0; i < 7; i++) {
    declare(10 + i, 1, false);
    input(1 + i, {(i % 3 == 2) ? -3 : 3, 10 + i}, 1 + i);
  }
  for (int i = 0; i < 7; i++) {
    ASSERT_EQ(step(1 + i, 0, 100 + i, {10 + i}), 0);
    if (i == 4) {
      EXPECT_EQ(t->false_propagations.at(3).size(), 5u);
    }
  }
  // The sixth entry (of -3) packed the five true propagations, the seventh
  // (of 3) the six false ones; each list then grew again from one.
  EXPECT_EQ(t->true_propagations.at(3).size(), 3u);
  EXPECT_EQ(t->false_propagations.at(3).size(), 2u);
  EXPECT_EQ(t->true_propagations.at(3)[0], -6);
  EXPECT_EQ(t->false_propagations.at(3)[0], -8);
  EXPECT_EQ(t->countermodel_lengths.at(3), 7u);
  EXPECT_EQ(replay(), "");
  // Lemmas: (c1) .. (c5), packing, (c6), packing, (c7).
  S r = rup();
  ASSERT_EQ(r.size(), 9u);
  // Variables: c_i = 17 + 2i, f_i = 18 + 2i; packing runs from the tail.
  EXPECT_EQ(r[5], "3 -26 0");
  EXPECT_EQ(r[7], "-3 28 0");
}

TEST_F(StepTranslation, PackingLemmaExact) {
  declare(3, 2, true);
  t->max_var = 40;
  t->countermodel_tails[3] = 33;
  t->true_propagations[3] = {21, 22, 23, 24, 25};
  t->false_propagations[3] = {31, 32};
  t->rup_writer.write_clause({9});
  t->pack_prop_sequence(3, true);
  EXPECT_EQ(items(), (V{3, -2, 21, 22, 23, 24, 0, 25}));
  EXPECT_EQ(t->true_propagations.at(3), (V{-2}));
  EXPECT_EQ(t->false_propagations.at(3), (V{31, 32}));
  t->false_propagations[3] = {31, 32, 34, 35, 36};
  t->pack_prop_sequence(3, false);
  EXPECT_EQ(t->false_propagations.at(3), (V{-3}));
  EXPECT_EQ(t->certificate->clause_count, 0);
  close_writers();
  EXPECT_EQ(rup(), (S{"9 0", "3 -33 0", "-3 33 0"}));
}

// Several empty constraints: only the first closes the proof; the later
// ones add no item that the top level already decides.
TEST_F(StepTranslation, LaterEmptyResolventsAddNoUnitItem) {
  standard_prefix();
  input(1, {2}, 4);
  input(2, {-2}, 7);
  ASSERT_EQ(step(1, 2, 10, {}), 0);
  ASSERT_EQ(step(1, 2, 11, {}), 0);
  EXPECT_EQ(items(), (V{1, 4, 0}));
  EXPECT_EQ(t->conflict_id, 7);
  EXPECT_EQ(t->grat_ids[11], 7);
  bool conflict = false;
  EXPECT_EQ(replay(&conflict), "");
  EXPECT_TRUE(conflict);
}

TEST_F(StepTranslation, LaterEmptyReductionsAreCheckedButNotEmitted) {
  standard_prefix();
  input(1, {3}, 1);
  input(2, {-5}, 2);
  ASSERT_EQ(step(1, 0, 10, {}), 0);
  const size_t items_before = t->grat.buffer.size();
  const int cert_before = t->certificate->clause_count;
  ASSERT_EQ(step(2, 0, 11, {}), 0);
  EXPECT_EQ(t->grat.buffer.size(), items_before);
  EXPECT_EQ(t->certificate->clause_count, cert_before);
  EXPECT_EQ(t->conflict_id, F + 1);
  EXPECT_EQ(t->grat_ids[11], F + 1);
  EXPECT_EQ(t->stats.reduction_steps, 2u);
  EXPECT_EQ(t->stats.literal_reductions, 2u);
  // A reduction step that removes nothing from an empty clause keeps it too.
  ASSERT_EQ(step(11, 0, 12, {}), 0);
  EXPECT_EQ(t->conflict_id, F + 1);
  bool conflict = false;
  EXPECT_EQ(replay(&conflict), "");
  EXPECT_TRUE(conflict);
  EXPECT_EQ(rup().size(), 1u);
}

// A longer mixed proof: a merge, a merge against a phase variable, simple
// reductions of the same variables in several steps, and a merged reduction
// to the empty clause; every lemma checked.
TEST_F(StepTranslation, MixedProofChecks) {
  standard_prefix();
  input(1, {1, 2, 3, 4}, 1);
  input(2, {-1, 2, -3, 4}, 2);
  input(3, {-2, 3, 5}, 3);
  input(4, {-4}, 4);
  input(6, {1, 2, 3}, 6);
  input(7, {-1, 2, -5}, 7);
  ASSERT_EQ(step(1, 2, 10, {2, -3, 3, 4}), 0);  // merge 3: phase v1
  ASSERT_EQ(step(10, 3, 11, {-3, 3, 4, 5}), 0); // merge 3 again: v1 vs +
  EXPECT_EQ(t->stats.variable_merges, 2u);
  ASSERT_EQ(step(6, 7, 13, {2}), 0);      // simple: 3 and -5
  ASSERT_EQ(step(11, 4, 12, {-3, 3}), 0); // simple: 5
  ASSERT_EQ(step(12, 0, 14, {}), 0);      // merged reduction of 3
  EXPECT_EQ(t->stats.merged_reductions, 1u);
  EXPECT_EQ(t->stats.simple_reductions, 3u);
  EXPECT_EQ(t->conflict_id, t->grat_ids[14]);
  bool conflict = false;
  EXPECT_EQ(replay(&conflict), "");
  EXPECT_TRUE(conflict);
}

} // namespace
