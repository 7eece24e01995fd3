// Literal order, canonical form of constraints and membership queries.
#include <algorithm>
#include <cassert>

#include "proof_translator.h"

// Magnitudes are taken as unsigned values so that even INT_MIN has one.
static inline uint32_t magnitude(int lit) {
  uint32_t u = static_cast<uint32_t>(lit);
  return lit < 0 ? 0u - u : u;
}

bool compare_lits(int a, int b) {
  uint32_t ma = magnitude(a), mb = magnitude(b);
  return ma < mb || (ma == mb && a < b);
}

// The difference wraps as 32-bit signed arithmetic; for literals of
// variables below 2^31 it is exact.
bool compare_lits_weak(int a, int b) {
  return static_cast<int32_t>(magnitude(b) - magnitude(a)) > 0;
}

void sort_and_remove_duplicate_literals(std::vector<int> &v) {
  std::sort(v.begin(), v.end(), compare_lits);
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Order-sensitive on purpose: callers compare canonical constraints only.
bool setequal(const std::vector<int> &a, const std::vector<int> &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i])
      return false;
  return true;
}

bool has_literal(const std::vector<int> &v, int lit) {
  auto it = std::lower_bound(v.begin(), v.end(), lit, compare_lits);
  return it != v.end() && *it == lit;
}

// The cursor stops at the first element that does not precede the query, so
// that a later query for the other literal of the same variable (equivalent
// under the weak order) still sees the whole run of that variable.
bool SortedQueryOracle::has(int lit) {
  assert(size <= data.size());
  while (cursor < size && less(data[cursor], lit))
    cursor++;
  for (size_t i = cursor; i < size && !less(lit, data[i]); i++)
    if (data[i] == lit)
      return true;
  return false;
}
