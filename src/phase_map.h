// Phase tables. A proof line keeps the phases of its merged variables in a
// short list sorted by variable, so that a step merges the lists of its
// parents into the resolvent's and walks a list alongside its canonical
// clause, instead of looking up every literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The phase of one merged variable of a line, with the variable's eflit
// under that phase: it never changes once made, and every shadow clause
// needs it.
struct LinePhase {
  int32_t variable; // std::abs of the literal; lists are ordered by magnitude
  int32_t phase;
  int32_t eflit = 0; // 0 when not known: then the eflit table decides
};
using PhaseList = std::vector<LinePhase>;

// Lists are ordered as canonical clauses are, by the magnitude of the
// variable, taken unsigned so that even INT_MIN has one.
inline uint32_t phase_order(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return v < 0 ? 0u - u : u;
}

// The entry of the literal's variable, or nullptr.
inline const LinePhase *find_phase(const PhaseList &list, int literal) {
  const uint32_t m = phase_order(literal);
  size_t low = 0, high = list.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (phase_order(list[mid].variable) < m)
      low = mid + 1;
    else
      high = mid;
  }
  return low < list.size() && phase_order(list[low].variable) == m ? &list[low] : nullptr;
}
