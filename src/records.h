// Shared records and hash keys. All hash arithmetic is on 64-bit values with
// wrap-around: unsigned fields enter zero-extended, signed ones sign-extended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct qdata {
  unsigned depth : 31;
  unsigned universal : 1;
};

// One block of a quantifier prefix: variables of one kind, in the order the
// file lists them. A prefix is a list of blocks from the outside in, adjacent
// blocks of one kind merged into one and lines without variables left out,
// so that two prefixes that quantify alike are equal.
struct QuantifierBlock {
  bool universal = false;
  std::vector<int> variables;
};

inline uint64_t hash_mix(uint64_t a, uint64_t b) { return a * 77999u + b; }
inline uint64_t sext(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

struct ClauseVarPair {
  uint32_t clause_id;
  int32_t variable;
  bool operator==(const ClauseVarPair &o) const {
    return clause_id == o.clause_id && variable == o.variable;
  }
};

struct VarPhasePair {
  int32_t variable;
  int32_t phase;
  bool operator==(const VarPhasePair &o) const {
    return variable == o.variable && phase == o.phase;
  }
};

// The merge with pivot p, phase a on the side of p and phase b on the side of
// -p is the same merge as (-p, b, a) seen from the other parent.
struct PivotPhasesTuple {
  int32_t pivot;
  int32_t left_phase;
  int32_t right_phase;
  bool operator==(const PivotPhasesTuple &o) const {
    return (pivot == o.pivot && left_phase == o.left_phase &&
            right_phase == o.right_phase) ||
           (pivot == -o.pivot && left_phase == o.right_phase &&
            right_phase == o.left_phase);
  }
};

struct PivotPhasePair {
  int32_t pivot;
  int32_t phase;
  bool operator==(const PivotPhasePair &o) const {
    return pivot == o.pivot && phase == o.phase;
  }
};

// The definition clauses of a phase variable v on one side q of its merge,
// by what they give under q false: (q | v) for the constant phase
// positive_phase, (q | -v) for negative_phase, and (q | -a | v), (q | a | -v)
// for a phase variable a. 0 for the clause a constant phase lacks.
struct PhaseSideIds {
  int gives_v = 0;
  int gives_not_v = 0;
};

struct PivotEflitPair {
  int32_t pivot;
  int32_t eflit;
  bool operator==(const PivotEflitPair &o) const {
    return pivot == o.pivot && eflit == o.eflit;
  }
};

namespace std {
template <> struct hash<ClauseVarPair> {
  size_t operator()(const ClauseVarPair &k) const {
    return static_cast<size_t>(hash_mix(k.clause_id, sext(k.variable)));
  }
};
template <> struct hash<VarPhasePair> {
  size_t operator()(const VarPhasePair &k) const {
    return static_cast<size_t>(hash_mix(sext(k.variable), sext(k.phase)));
  }
};
template <> struct hash<PivotPhasesTuple> {
  // Invariant under (p, a, b) -> (-p, b, a), as the equality requires.
  size_t operator()(const PivotPhasesTuple &k) const {
    uint64_t p = sext(k.pivot), a = sext(k.left_phase), b = sext(k.right_phase);
    return static_cast<size_t>(3u * p * (a - b) + a + b);
  }
};
template <> struct hash<PivotPhasePair> {
  size_t operator()(const PivotPhasePair &k) const {
    return static_cast<size_t>(hash_mix(sext(k.pivot), sext(k.phase)));
  }
};
template <> struct hash<PivotEflitPair> {
  size_t operator()(const PivotEflitPair &k) const {
    return static_cast<size_t>(hash_mix(sext(k.pivot), sext(k.eflit)));
  }
};
} // namespace std
