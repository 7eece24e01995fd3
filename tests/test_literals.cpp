// Literal order, canonical form, comparison and membership queries.
#include <algorithm>
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "proof_translator.h"

namespace {

using Lits = std::vector<int>;

struct OrderCase {
  int a, b;
  bool strict, weak;
};

TEST(LiteralOrder, StrictAndWeak) {
  const OrderCase cases[] = {
      {-3, 3, true, false},
      {3, -3, false, false},
      {3, 3, false, false},
      {1, -2, true, true},
      {-2, 1, false, false},
      {-2, 3, true, true},
      {-1, 1, true, false},
      {5, -5, false, false},
      {-7, -7, false, false},
      {2, -3, true, true},
      {-3, 2, false, false},
      // Magnitudes beyond the sign bit must not flip the order.
      {1, INT_MAX, true, true},
      {-INT_MAX, INT_MAX, true, false},
      {INT_MAX, -1, false, false},
  };
  for (const OrderCase &c : cases) {
    EXPECT_EQ(compare_lits(c.a, c.b), c.strict) << c.a << " < " << c.b;
    EXPECT_EQ(compare_lits_weak(c.a, c.b), c.weak) << c.a << " <w " << c.b;
  }
}

TEST(LiteralOrder, StrictOrderIsTotalOnSmallLiterals) {
  // Exactly one of a < b, b < a, a == b for every pair.
  for (int a = -6; a <= 6; a++)
    for (int b = -6; b <= 6; b++) {
      if (!a || !b)
        continue;
      int holds = compare_lits(a, b) + compare_lits(b, a) + (a == b);
      EXPECT_EQ(holds, 1) << a << ", " << b;
    }
}

TEST(Canonical, SortsAndRemovesDuplicates) {
  const std::pair<Lits, Lits> cases[] = {
      {{3, -1, 3, 1, -3, -1}, {-1, 1, -3, 3}},
      {{}, {}},
      {{5}, {5}},
      {{2, 2, 2}, {2}},
      {{4, -5, 1, -4}, {1, -4, 4, -5}},
      {{-10, 9, 10, -9, 100, 1}, {1, -9, 9, -10, 10, 100}},
  };
  for (const auto &c : cases) {
    Lits v = c.first;
    sort_and_remove_duplicate_literals(v);
    EXPECT_EQ(v, c.second);
  }
}

// Long unsorted lines take the bit sort when their variables are dense and
// std::sort when they are sparse; both must give the canonical form.
TEST(Canonical, LongLinesDenseAndSparse) {
  const int spreads[] = {1, 3, 1000, 40000000};
  for (int spread : spreads) {
    Lits v;
    for (int i = 0; i < 70; i++) {
      const int var = 1 + (i * 37) % 50 * spread; // repeats after 50
      v.push_back(i % 3 ? var : -var);
    }
    if (spread > 1000) {
      v.push_back(INT_MAX);
      v.push_back(-INT_MAX);
    }
    Lits expected = v;
    std::sort(expected.begin(), expected.end(), compare_lits);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    sort_and_remove_duplicate_literals(v);
    EXPECT_EQ(v, expected) << "spread " << spread;
    Lits again = v; // canonical now: left as it is
    sort_and_remove_duplicate_literals(again);
    EXPECT_EQ(again, v);
  }
}

TEST(Canonical, NegateKeepsPlaces) {
  Lits v = {-1, 2};
  negate(v);
  EXPECT_EQ(v, (Lits{1, -2}));
  Lits merged = {-4, 4};
  negate(merged);
  EXPECT_EQ(merged, (Lits{4, -4})); // no longer canonical
}

// A line read is made canonical like a sort would make it, a term line
// after its negation: canonical lines (pairs of a merged variable included)
// and lines out of order, with duplicates or a pair after a larger variable.
TEST(Canonical, LineMadeCanonicalAsSorted) {
  for (bool term : {false, true})
    for (std::vector<int> v : std::vector<std::vector<int>>{{},
                                                            {3},
                                                            {-3, 3},
                                                            {-1, 1, 2, -5, 5, -7},
                                                            {1, -2, 2, -3, 3, 9},
                                                            {5, 1, -1},
                                                            {1, 1, -1},
                                                            {-2, 2, -2},
                                                            {3, -1, 1},
                                                            {-1, 1, -1, 1},
                                                            {2, -2, 1},
                                                            {4, -3, 3, 3}}) {
      std::vector<int> expected = v;
      if (term)
        negate(expected);
      sort_and_remove_duplicate_literals(expected);
      make_line_canonical(v, term);
      EXPECT_EQ(v, expected);
    }
}

TEST(Compare, SetEqualIsOrderSensitive) {
  EXPECT_FALSE(setequal({1, 2}, {2, 1}));
  EXPECT_TRUE(setequal({}, {}));
  EXPECT_TRUE(setequal({-1, 1, 3}, {-1, 1, 3}));
  EXPECT_FALSE(setequal({1, 2}, {1, 2, 3}));
  EXPECT_FALSE(setequal({1, 2, 3}, {1, 2, -3}));
}

TEST(Compare, HasLiteral) {
  const Lits v = {-2, 2, 5};
  EXPECT_TRUE(has_literal(v, -2));
  EXPECT_TRUE(has_literal(v, 2));
  EXPECT_TRUE(has_literal(v, 5));
  EXPECT_FALSE(has_literal(v, -5));
  EXPECT_FALSE(has_literal(v, 1));
  EXPECT_FALSE(has_literal(v, 6));
  EXPECT_FALSE(has_literal({}, 1));
}

TEST(Oracle, ForwardOnlyCursorWithWeakOrder) {
  const Lits v = {-2, 2, 4};
  SortedQueryOracle o(v, compare_lits_weak);
  EXPECT_FALSE(o.done());
  EXPECT_TRUE(o.has(2));
  EXPECT_TRUE(o.has(-2)); // cursor stayed on the run of variable 2
  EXPECT_FALSE(o.has(3));
  EXPECT_FALSE(o.done()); // cursor on 4
  EXPECT_FALSE(o.has(2)); // passed until rewind
  EXPECT_TRUE(o.has(4));
  EXPECT_FALSE(o.has(-4));
  EXPECT_FALSE(o.has(7));
  EXPECT_TRUE(o.done());
  o.rewind();
  EXPECT_TRUE(o.has(2));
}

TEST(Oracle, QueriesAClauseAgainstAnother) {
  const Lits data = {-1, 1, 3, -4, 6, -9, 9};
  const Lits queries = {1, -1, 2, -3, 4, 6, 7, 9, -9};
  const bool expected[] = {true, true, false, false, false, true, false, true, true};
  SortedQueryOracle o(data, compare_lits_weak);
  for (size_t i = 0; i < queries.size(); i++)
    EXPECT_EQ(o.has(queries[i]), expected[i]) << queries[i];
}

TEST(Oracle, EmptyVector) {
  const Lits v;
  SortedQueryOracle o(v, compare_lits_weak);
  EXPECT_TRUE(o.done());
  EXPECT_FALSE(o.has(1));
  EXPECT_FALSE(o.has(-1));
  EXPECT_TRUE(o.done());
}

TEST(Oracle, IgnoresElementsAppendedLater) {
  Lits v = {1, 3};
  SortedQueryOracle o(v, compare_lits_weak);
  v.push_back(5);
  EXPECT_FALSE(o.has(5));
  EXPECT_TRUE(o.done());
}

} // namespace
