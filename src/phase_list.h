// Phase lists. A proof line keeps the phases of its merged variables in a
// short list sorted by variable, so that a step merges the lists of its
// parents into the resolvent's and walks a list alongside its canonical
// clause, instead of looking up every literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "literals.h"

// The phase of one merged variable of a line, with the variable's eflit
// under that phase: it never changes once made, and every shadow clause
// needs it.
struct LinePhase {
  // std::abs of the literal; lists are ordered as canonical clauses are, by
  // magnitude.
  int32_t variable;
  int32_t phase;
  int32_t eflit = 0; // 0 when not known: then the eflit table decides
};
using PhaseList = std::vector<LinePhase>;

// The entry of the literal's variable, or nullptr.
inline const LinePhase *find_phase(const PhaseList &list, int literal) {
  const uint32_t m = magnitude(literal);
  size_t low = 0, high = list.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (magnitude(list[mid].variable) < m)
      low = mid + 1;
    else
      high = mid;
  }
  return low < list.size() && magnitude(list[low].variable) == m ? &list[low] : nullptr;
}
