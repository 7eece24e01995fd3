// The shared records and the hash keys of the phase and extension-literal
// maps: bit layout, zero initial values, equality and 64-bit hash values.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "proof_translator.h"

namespace {

// The hashes are defined on 64-bit values with wrap-around; computing the
// expectation in 128 bits and truncating checks that independently.
uint64_t wrap(__int128 v) { return static_cast<uint64_t>(v); }
const __int128 M = 77999;

TEST(QData, BitFields) {
  EXPECT_EQ(sizeof(qdata), 4u);
  qdata q{};
  EXPECT_EQ(q.depth, 0u);
  EXPECT_EQ(q.universal, 0u);
  q.depth = 5;
  q.universal = 1;
  EXPECT_EQ(q.depth, 5u);
  EXPECT_EQ(q.universal, 1u);
  q.depth = 2147483647;
  EXPECT_EQ(q.depth, 2147483647u);
  EXPECT_EQ(q.universal, 1u);
  q.universal = 0;
  EXPECT_EQ(q.depth, 2147483647u);

  // depth holds the low 31 bits, universal the top bit.
  qdata r{};
  r.depth = 5;
  r.universal = 1;
  uint32_t bits;
  std::memcpy(&bits, &r, sizeof bits);
  EXPECT_EQ(bits, 0x80000005u);

  // A variable without a prefix entry reads as existential at depth 0.
  std::unordered_map<int, qdata> var_data;
  EXPECT_EQ(var_data[42].depth, 0u);
  EXPECT_EQ(var_data[42].universal, 0u);
}

TEST(ProofStats, StartsAtZero) {
  ProofTranslator::proof_stats s;
  static_assert(sizeof(s) == 11 * sizeof(uint64_t), "eleven counters");
  const uint64_t counters[] = {
      s.empty_constraints, s.proof_lines,     s.core_lines,         s.axioms,
      s.resolution_steps,  s.reduction_steps, s.literal_reductions, s.simple_reductions,
      s.merged_reductions, s.merge_steps,     s.variable_merges};
  for (uint64_t c : counters)
    EXPECT_EQ(c, 0u);
}

TEST(HashKeys, PairHashes) {
  std::hash<ClauseVarPair> hc;
  std::hash<VarPhasePair> hv;
  std::hash<PivotPhasePair> hp;
  std::hash<PivotEflitPair> he;

  EXPECT_EQ(hc({2, 3}), 2u * 77999u + 3u);
  // The clause id enters zero-extended, the variable sign-extended.
  EXPECT_EQ(hc({4294967295u, -1}), wrap(__int128(4294967295u) * M - 1));
  EXPECT_EQ(hc({0, -5}), wrap(-5));

  EXPECT_EQ(hv({1, -2147483647}), wrap(M - 2147483647));
  EXPECT_EQ(static_cast<int64_t>(hv({1, -2147483647})), 77999 - 2147483647LL);
  EXPECT_EQ(hv({INT_MIN, INT_MIN}), wrap(__int128(INT_MIN) * M + INT_MIN));
  EXPECT_EQ(hv({INT_MAX, INT_MAX}), wrap(__int128(INT_MAX) * M + INT_MAX));

  EXPECT_EQ(hp({-3, 2147483647}), wrap(-3 * M + 2147483647));
  EXPECT_EQ(he({7, -9}), wrap(7 * M - 9));
}

TEST(HashKeys, PairEquality) {
  EXPECT_TRUE((ClauseVarPair{2, 3} == ClauseVarPair{2, 3}));
  EXPECT_FALSE((ClauseVarPair{2, 3} == ClauseVarPair{3, 2}));
  EXPECT_FALSE((VarPhasePair{1, 2} == VarPhasePair{1, -2}));
  EXPECT_FALSE((PivotPhasePair{1, 2} == PivotPhasePair{-1, 2}));
  EXPECT_FALSE((PivotEflitPair{1, 2} == PivotEflitPair{2, 1}));
  EXPECT_TRUE((PivotEflitPair{-4, 8} == PivotEflitPair{-4, 8}));
}

TEST(HashKeys, PivotPhasesTupleIsSymmetric) {
  std::hash<PivotPhasesTuple> h;
  const PivotPhasesTuple t{5, 10, 20}, mirrored{-5, 20, 10};
  EXPECT_TRUE(t == mirrored);
  EXPECT_TRUE(mirrored == t);
  EXPECT_EQ(h(t), h(mirrored));
  EXPECT_EQ(h(t), wrap(3 * 5 * (10 - 20) + 10 + 20));

  EXPECT_FALSE((t == PivotPhasesTuple{-5, 10, 20}));
  EXPECT_FALSE((t == PivotPhasesTuple{5, 20, 10}));
  // With pivot 0 the two phases may be exchanged.
  EXPECT_TRUE((PivotPhasesTuple{0, 1, 2} == PivotPhasesTuple{0, 2, 1}));

  // The largest phases overflow 64 bits in the product.
  const PivotPhasesTuple big{2147483647, 2147483647, -2147483647};
  const __int128 p = 2147483647, a = 2147483647, b = -2147483647;
  EXPECT_EQ(h(big), wrap(3 * p * (a - b) + a + b));
  EXPECT_EQ(h(big), h(PivotPhasesTuple{-2147483647, -2147483647, 2147483647}));

  std::unordered_map<PivotPhasesTuple, int> merges;
  merges[t] = 1;
  merges[mirrored] = 2;
  merges[{-5, 10, 20}] = 3;
  EXPECT_EQ(merges.size(), 2u);
  EXPECT_EQ(merges.at(t), 2);
}

} // namespace
