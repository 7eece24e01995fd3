// Primary and secondary variables: what one var_data lookup tells about a
// variable, for the step checks and the predicted resolvent.
#pragma once

#include <climits>
#include <cstdlib>

#include "records.h"
#include "var_map.h"

// Stands for the depth of an undeclared variable in check_resolution and
// resolve; block depths have 31 bits, so no declared variable reaches it.
inline constexpr unsigned unbounded_depth = UINT_MAX;

// What one var_data lookup tells about a variable.
struct VariableKind {
  bool primary;
  unsigned depth; // unbounded_depth when undeclared
};

// Undeclared variables count as primary of unknown depth: they may be pivots,
// and nothing is reduced in their presence.
inline VariableKind classify(const VarTable &var_data, int lit, int is_term) {
  const qdata *found = var_data.find(std::abs(lit));
  if (!found)
    return {true, unbounded_depth};
  const qdata q = *found;
  return {(q.universal != 0) == (is_term != 0), q.depth};
}
