// Literal order, canonical form and membership queries on canonical clauses.
#include <algorithm>
#include <cstdlib>

#include "proof_translator.h"

bool compare_lits(int a, int b) {
  const int va = std::abs(a), vb = std::abs(b);
  return va < vb || (va == vb && a < b);
}

// Both literals of one variable are equivalent, so that queries of an oracle
// see the whole run of a merged variable.
bool compare_lits_weak(int a, int b) { return std::abs(b) - std::abs(a) > 0; }

void sort_and_remove_duplicate_literals(std::vector<int> &v) {
  std::sort(v.begin(), v.end(), compare_lits);
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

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

bool SortedQueryOracle::has(int lit) {
  while (cursor < size && less(data[cursor], lit))
    cursor++;
  // The cursor stays on the first element of lit's run, so that the other
  // literal of the same variable can still be found by the next query.
  for (size_t i = cursor; i < size && !less(lit, data[i]); i++)
    if (data[i] == lit)
      return true;
  return false;
}
