// Step checks against the prefix e 1 2 0 / a 3 0 / e 4 0: variables 1 and 2
// existential at depth 1, 3 universal at depth 2, 4 existential at depth 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "proof_translator.h"
#include "test_support.h"

namespace {

using test_support::CoutCapture;

using Lits = std::vector<int>;

enum Prefix { MAIN_PREFIX, UNIVERSAL_OUTSIDE };

class StepCheck : public test_support::ScratchDirTest {
protected:
  std::unique_ptr<ProofTranslator> t;

  void SetUp() override {
    ScratchDirTest::SetUp();
    t.reset(new ProofTranslator(path("proof.qrp"), "", 0, false, false));
    t->positive_phase = INT_MAX;
    t->negative_phase = -INT_MAX;
    use_prefix(MAIN_PREFIX);
  }
  void TearDown() override {
    t.reset();
    ScratchDirTest::TearDown();
  }

  void declare(int v, unsigned depth, bool universal) {
    qdata q;
    q.depth = depth;
    q.universal = universal;
    t->var_data[v] = q;
  }
  void use_prefix(Prefix p) {
    t->var_data.clear();
    if (p == MAIN_PREFIX) {
      declare(1, 1, false), declare(2, 1, false);
      declare(3, 2, true), declare(4, 3, false);
    } else { // a 3 0 / e 1 0
      declare(3, 1, true), declare(1, 2, false);
    }
  }
};

struct ResolutionCase {
  const char *name;
  Prefix prefix;
  int is_term;
  Lits c1, c2, resolvent;
  int pivot;
  Lits merged, reduced;
  const char *message;
};

void PrintTo(const ResolutionCase &c, std::ostream *os) { *os << c.name; }

const ResolutionCase resolution_cases[] = {
    {"universal_tailing", MAIN_PREFIX, 0, {1, 3}, {-1, 2}, {2}, 1, {}, {3}, ""},
    {"c1_non_tailing",
     MAIN_PREFIX,
     0,
     {1, 3, 4},
     {-1},
     {4},
     0,
     {},
     {},
     "non-tailing reduction in c1: 3 reduced in the presence of 4 (claimed pivot 1)\n"},
    {"merge", MAIN_PREFIX, 0, {1, 3, 4}, {-1, -3, 4}, {-3, 3, 4}, 1, {3}, {}, ""},
    {"merge_listed_once",
     MAIN_PREFIX,
     0,
     {1, -3, 3},
     {-1, -3, 3},
     {-3, 3},
     1,
     {-3},
     {},
     ""},
    {"duplicate_pivot",
     MAIN_PREFIX,
     0,
     {1, 2},
     {-1, -2},
     {},
     0,
     {},
     {},
     "2: duplicate pivot (already have 1)\n"},
    {"no_pivot", MAIN_PREFIX, 0, {2}, {3}, {2, 3}, 0, {}, {}, "no pivot\n"},
    {"c1_primary_reduction",
     MAIN_PREFIX,
     0,
     {1, 2},
     {-1},
     {},
     0,
     {},
     {},
     "2: primary reduction in c1\n"},
    {"c2_primary_reduction",
     MAIN_PREFIX,
     0,
     {1},
     {-1, 2},
     {},
     0,
     {},
     {},
     "2: primary reduction in c2\n"},
    {"c2_non_tailing",
     MAIN_PREFIX,
     0,
     {1, 4},
     {-1, 3},
     {4},
     0,
     {},
     {},
     "\n3: non-tailing reduction in c2\n"},
    {"reduction_before_pivot", MAIN_PREFIX, 0, {3, 4}, {2, -4}, {2}, 4, {}, {3}, ""},
    {"both_reduce_same", MAIN_PREFIX, 0, {1, 3}, {-1, 3}, {}, 1, {}, {3}, ""},
    {"introduction",
     MAIN_PREFIX,
     0,
     {1},
     {-1},
     {2},
     0,
     {},
     {},
     "introduction of literals into resolvent\n"},
    // A clause that keeps the pivot is no resolvent (a weakening at most).
    {"keeps_pivot",
     MAIN_PREFIX,
     0,
     {1},
     {-1},
     {1},
     0,
     {},
     {},
     "1: pivot variable kept in resolvent\n"},
    {"keeps_negated_pivot",
     MAIN_PREFIX,
     0,
     {1},
     {-1},
     {-1},
     0,
     {},
     {},
     "-1: pivot variable kept in resolvent\n"},
    {"keeps_pivot_with_more",
     MAIN_PREFIX,
     0,
     {1, 3},
     {-1, 2},
     {1, 2},
     0,
     {},
     {3},
     "1: pivot variable kept in resolvent\n"},
    {"term_keeps_pivot",
     MAIN_PREFIX,
     1,
     {1, 3},
     {2, -3},
     {1, 2, -3},
     0,
     {},
     {},
     "-3: pivot variable kept in resolvent\n"},
    {"term_pivot", MAIN_PREFIX, 1, {1, 3}, {2, -3}, {1, 2}, 3, {}, {}, ""},
    {"term_tailing", MAIN_PREFIX, 1, {1, 3}, {2, -3}, {2}, 3, {}, {1}, ""},
    {"illegal_merge",
     UNIVERSAL_OUTSIDE,
     0,
     {1, 3},
     {-1, -3},
     {-3, 3},
     0,
     {3},
     {},
     "illegal merge\npivot: 1\nillegally merged variables: 3 \n"},
    // An undeclared variable is primary and bounds nothing: it may be a pivot
    // but no secondary literal is reduced next to it.
    {"undeclared_pivot", MAIN_PREFIX, 0, {3, 9}, {-9}, {3}, 9, {}, {}, ""},
    {"undeclared_blocks_reduction",
     MAIN_PREFIX,
     0,
     {1, 3, 9},
     {-1},
     {9},
     0,
     {},
     {},
     "non-tailing reduction in c1: 3 reduced in the presence of 9 (claimed pivot 1)\n"},
    {"undeclared_not_reducible",
     MAIN_PREFIX,
     1,
     {-3, -9},
     {3, -9},
     {},
     0,
     {},
     {},
     "-9: primary reduction in c1\n"},
    {"undeclared_pivot_illegal_merge",
     MAIN_PREFIX,
     0,
     {3, 9},
     {-3, -9},
     {-3, 3},
     0,
     {3},
     {},
     "illegal merge\npivot: 9\nillegally merged variables: \n"},
};

class ResolutionTable : public StepCheck,
                        public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionTable, PivotListsAndMessage) {
  const ResolutionCase &c = GetParam();
  use_prefix(c.prefix);
  Lits merged, reduced;
  int pivot;
  std::string out;
  {
    CoutCapture capture;
    pivot = t->check_resolution(c.c1, c.c2, c.resolvent, merged, reduced, c.is_term);
    out = capture.str();
  }
  EXPECT_EQ(pivot, c.pivot);
  EXPECT_EQ(out, c.message);
  EXPECT_EQ(merged, c.merged);
  EXPECT_EQ(reduced, c.reduced);
}

INSTANTIATE_TEST_SUITE_P(Steps, ResolutionTable, ::testing::ValuesIn(resolution_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The one-merge check against the literal-by-literal one on random steps
// over random prefixes (undeclared variables, merged literals, reductions,
// introduced literals, non-canonical resolvents): the same pivot, lists and
// message every time.
TEST_F(StepCheck, MergeCheckAgreesWithInOrderCheck) {
  std::mt19937 rng(11);
  auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
  auto random_constraint = [&](int vars, unsigned spread) {
    Lits c;
    for (int v = 1; v <= vars; v++) {
      const unsigned pick = rng() % spread;
      if (pick == 0 || pick == 3)
        c.push_back(-v);
      if (pick == 1 || pick == 3)
        c.push_back(v);
    }
    return c;
  };
  for (int round = 0; round < 100000; round++) {
    const int vars = 2 + static_cast<int>(rng() % 12);
    t->var_data.clear();
    for (int v = 1; v <= vars; v++)
      if (!chance(10))
        declare(v, 1 + rng() % 4, chance(50));
    const int is_term = chance(30);
    // Mostly a long clause is resolved with a short one.
    Lits c1 = random_constraint(vars, chance(50) ? 5 : 12),
         c2 = random_constraint(vars, chance(50) ? 8 : 24);
    if (chance(50))
      std::swap(c1, c2);
    const int pivot = 1 + static_cast<int>(rng() % vars);
    if (chance(80)) {
      c1.push_back(pivot), c2.push_back(-pivot);
      sort_and_remove_duplicate_literals(c1);
      sort_and_remove_duplicate_literals(c2);
    }
    Lits resolvent;
    for (int lit : c1)
      if (std::abs(lit) != pivot && !chance(15))
        resolvent.push_back(lit);
    for (int lit : c2)
      if (std::abs(lit) != pivot && !chance(15))
        resolvent.push_back(lit);
    if (chance(5))
      resolvent.push_back(static_cast<int>(rng() % (2 * vars + 1)) - vars);
    sort_and_remove_duplicate_literals(resolvent);
    if (chance(3) && resolvent.size() > 1)
      std::swap(resolvent[0], resolvent[1]);
    if (chance(3)) { // a parent and the resolvent out of order alike
      std::reverse(c1.begin(), c1.end());
      std::reverse(resolvent.begin(), resolvent.end());
    }

    Lits merged, reduced, merged_ref, reduced_ref;
    int fast, reference;
    std::string fast_out, reference_out;
    {
      CoutCapture capture;
      fast = t->check_resolution(c1, c2, resolvent, merged, reduced, is_term);
      fast_out = capture.str();
    }
    {
      CoutCapture capture;
      reference = t->check_resolution_in_order(c1, c2, resolvent, merged_ref, reduced_ref,
                                               is_term);
      reference_out = capture.str();
    }
    ASSERT_EQ(fast, reference) << round;
    ASSERT_EQ(fast_out, reference_out) << round;
    ASSERT_EQ(merged, merged_ref) << round;
    ASSERT_EQ(reduced, reduced_ref) << round;

    // The predicted plain resolvent is one the check accepts with nothing
    // merged or reduced, and every step the check accepts so (between
    // canonical constraints) is predicted.
    Lits plain;
    bool pairs;
    const int plain_pivot = t->plain_resolvent(c1, c2, is_term, plain, pairs);
    if (plain_pivot) {
      Lits m, r;
      CoutCapture capture;
      ASSERT_EQ(t->check_resolution(c1, c2, plain, m, r, is_term), plain_pivot) << round;
      ASSERT_TRUE(m.empty() && r.empty()) << round;
      bool has_pair = false;
      for (size_t i = 1; i < plain.size(); i++)
        has_pair |= plain[i] == -plain[i - 1];
      ASSERT_EQ(pairs, has_pair) << round;
    }
    // Canonical: each variable once, or as the pair -x x.
    auto strictly_increasing = [](const Lits &c) {
      for (size_t i = 1; i < c.size(); i++)
        if (std::abs(c[i - 1]) > std::abs(c[i]) ||
            (std::abs(c[i - 1]) == std::abs(c[i]) &&
             (c[i - 1] > 0 || (i > 1 && std::abs(c[i - 2]) == std::abs(c[i])))))
          return false;
      return true;
    };
    auto holds_variable = [](const Lits &c, int lit) {
      return std::any_of(c.begin(), c.end(),
                         [&](int l) { return std::abs(l) == std::abs(lit); });
    };
    // An accepted resolvent never holds a literal of its pivot.
    if (fast) {
      ASSERT_FALSE(holds_variable(resolvent, fast)) << round;
    }
    if (fast && merged.empty() && reduced.empty() && strictly_increasing(c1) &&
        strictly_increasing(c2) && strictly_increasing(resolvent)) {
      ASSERT_EQ(plain_pivot, fast) << round;
      ASSERT_EQ(plain, resolvent) << round;
    }
  }
}

// A free variable that check_reduction has entered at depth 0 sits outside
// every universal block: a term without universal literals may drop it.
TEST_F(StepCheck, FreeVariableTailsTermWithoutUniversal) {
  declare(5, 0, false);
  Lits merged, reduced;
  CoutCapture capture;
  EXPECT_EQ(t->check_resolution({-3, -5}, {3, -5}, {}, merged, reduced, 1), -3);
  EXPECT_EQ(reduced, Lits({-5}));
  EXPECT_EQ(capture.str(), "");
}

TEST_F(StepCheck, FreeVariableDoesNotTailUniversal) {
  declare(5, 0, false);
  declare(8, 4, true);
  Lits merged, reduced;
  CoutCapture capture;
  EXPECT_EQ(t->check_resolution({-3, -5}, {3, -8}, {-8}, merged, reduced, 1), 0);
  EXPECT_EQ(capture.str(), "non-tailing reduction in c1: -5 reduced in the presence of "
                           "8 (claimed pivot -3)\n");
}

// A c2 literal as deep as the resolvent's primary depth may go, a c1 literal
// may not. Variable 6 is declared universal at the depth of 4, which no real
// prefix does.
TEST_F(StepCheck, EqualDepthPassesOnlyInC2) {
  declare(6, 3, true);
  Lits merged, reduced;
  CoutCapture capture;
  EXPECT_EQ(t->check_resolution({1, 4}, {-1, 6}, {4}, merged, reduced, 0), 1);
  EXPECT_EQ(reduced, Lits({6}));
  reduced.clear();
  EXPECT_EQ(t->check_resolution({1, 4, 6}, {-1}, {4}, merged, reduced, 0), 0);
  EXPECT_EQ(capture.str(), "non-tailing reduction in c1: 6 reduced in the presence of "
                           "4 (claimed pivot 1)\n");
}

/*------------------------------------------------------------------------*/

struct ResolveCase {
  const char *name;
  int is_term;
  Lits c1, c2, result;
};

void PrintTo(const ResolveCase &c, std::ostream *os) { *os << c.name; }

const ResolveCase resolve_cases[] = {
    {"reduces_universal", 0, {1, 3}, {-1, 2}, {2}},
    {"keeps_inner_universal", 0, {1, 3, 4}, {-1}, {3, 4}},
    {"merge", 0, {1, 3}, {-1, -3, 4}, {-3, 3, 4}},
    {"merge_negative_left", 0, {1, -3}, {-1, 3, 4}, {-3, 3, 4}},
    {"reduction_alone", 0, {1, 3}, {}, {1}},
    {"undeclared_blocks_reduction", 0, {3, 9}, {}, {3, 9}},
    {"second_clash_disappears", 0, {1, 2, 4}, {-1, -2, 4}, {4}},
    {"term_without_universal", 1, {1, 3}, {2, -3}, {}},
    {"term_keeps_outer", 1, {1, 3}, {}, {1, 3}},
    {"both_empty", 0, {}, {}, {}},
};

class ResolveTable : public StepCheck,
                     public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTable, ReducedResolvent) {
  const ResolveCase &c = GetParam();
  CoutCapture capture;
  EXPECT_EQ(t->resolve(c.c1, c.c2, c.is_term), c.result);
  EXPECT_EQ(capture.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Steps, ResolveTable, ::testing::ValuesIn(resolve_cases),
                         [](const auto &info) { return std::string(info.param.name); });

/*------------------------------------------------------------------------*/

struct ReductionCase {
  const char *name;
  int is_term;
  Lits parent, reduct;
  int verdict;
  Lits reduced;
};

// Variable 7 is not declared.
void PrintTo(const ReductionCase &c, std::ostream *os) { *os << c.name; }

const ReductionCase reduction_cases[] = {
    {"tailing", 0, {2, 3}, {2}, 1, {3}},
    {"not_tailing", 0, {3, 4}, {4}, 0, {}},
    {"primary", 0, {1, 3}, {3}, 0, {}},
    {"introduced", 0, {3}, {3, 4}, -2, {}},
    {"keeps_reduced_before_failure", 0, {3, 4, 5}, {}, 0, {3}},
    {"nothing_reduced", 0, {1, 3}, {1, 3}, 1, {}},
    {"term_reduces_existential", 1, {-3, -4}, {-3}, 1, {-4}},
    // A free variable is existential in an outermost block: a term without
    // universal literals may drop it, a clause never.
    {"free_variable_to_empty_term", 1, {-7}, {}, 1, {-7}},
    {"free_variable_next_to_universal", 1, {-3, -7}, {-3}, 0, {}},
    {"free_variable_in_clause", 0, {7}, {}, 0, {}},
    {"universal_behind_free_variable", 0, {3, 7}, {7}, 1, {3}},
};

class ReductionTable : public StepCheck,
                       public ::testing::WithParamInterface<ReductionCase> {};

TEST_P(ReductionTable, VerdictAndReduced) {
  const ReductionCase &c = GetParam();
  declare(5, 4, true);
  Lits reduced;
  CoutCapture capture;
  EXPECT_EQ(t->check_reduction(c.parent, c.reduct, reduced, c.is_term), c.verdict);
  EXPECT_EQ(reduced, c.reduced);
  EXPECT_EQ(capture.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Steps, ReductionTable, ::testing::ValuesIn(reduction_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StepCheck, ReductionDeclaresFreeVariableAtDepthZero) {
  Lits reduced;
  ASSERT_EQ(t->var_data.count(7), 0u);
  t->check_reduction({-7}, {}, reduced, 1);
  ASSERT_EQ(t->var_data.count(7), 1u);
  EXPECT_EQ(t->var_data[7].depth, 0u);
  EXPECT_EQ(t->var_data[7].universal, 0u);
  // From now on the resolution checks see it as secondary in term mode.
  Lits merged;
  reduced.clear();
  EXPECT_EQ(t->check_resolution({-3, -7}, {3}, {}, merged, reduced, 1), -3);
  EXPECT_EQ(reduced, Lits({-7}));
}

// A proof of truth for a formula without quantifier lines: the initial term
// {1} survives the reduction of the axiom (1 is undeclared, hence primary for
// resolve) and is then reduced to the empty term.
TEST_F(StepCheck, InitialTermOfFreeVariableReducesToEmptyTerm) {
  t->var_data.clear();
  const Lits axiom = {-1};
  EXPECT_EQ(t->resolve(axiom, {}, 1), axiom);
  Lits reduced;
  EXPECT_EQ(t->check_reduction(axiom, axiom, reduced, 1), 1);
  EXPECT_TRUE(reduced.empty());
  EXPECT_EQ(t->check_reduction(axiom, {}, reduced, 1), 1);
  EXPECT_EQ(reduced, axiom);
}

/*------------------------------------------------------------------------*/

TEST_F(StepCheck, SplitByPhaseKind) {
  ProofTranslator::StepLists &step = t->step_lists;
  step.clear();
  step.result_id = 8;
  step.reduced = {-3, 3};
  t->split_reduction_step(step);
  EXPECT_EQ(step.simple, Lits({-3, 3}));
  EXPECT_TRUE(step.merged_reduced.empty());

  t->phases[8] = {{3, 50}};
  step.clear();
  step.result_id = 8;
  step.reduced = {-3, 3, -4};
  t->split_reduction_step(step);
  EXPECT_EQ(step.simple, Lits({-4}));
  EXPECT_EQ(step.merged_reduced, Lits({3}));
}

// The tailing literals at the end of the reduced ones are split like the
// others but left out of the statistics, which count the proof's own
// reductions.
TEST_F(StepCheck, SplitCountsOnlyTheProofsOwnReductions) {
  t->phases[8] = {{3, 50}, {5, 51}};
  ProofTranslator::StepLists &step = t->step_lists;
  step.clear();
  step.result_id = 8;
  step.tailing = {6, 5};
  step.reduced = {-4, -3, 3, 6, 5};
  t->split_reduction_step(step);
  EXPECT_EQ(step.simple, Lits({-4, 6}));
  EXPECT_EQ(step.merged_reduced, Lits({3, 5}));
  EXPECT_EQ(t->stats.simple_reductions, 1u);
  EXPECT_EQ(t->stats.merged_reductions, 1u);
  EXPECT_EQ(t->stats.literal_reductions, 2u);
}

} // namespace
