// Literal order, canonical form of constraints and membership queries.
#include <algorithm>
#include <cassert>

#include "proof_translator.h"

// Solvers mostly print their lines in order already; a strictly increasing
// vector is canonical as it stands.
void sort_and_remove_duplicate_literals(std::vector<int> &v) {
  auto less = [](int a, int b) { return compare_lits(a, b); };
  bool canonical = true;
  for (size_t i = 1; i < v.size() && canonical; i++)
    canonical = less(v[i - 1], v[i]);
  if (canonical)
    return;
  std::sort(v.begin(), v.end(), less);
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
  auto it = std::lower_bound(v.begin(), v.end(), lit,
                             [](int a, int b) { return compare_lits(a, b); });
  return it != v.end() && *it == lit;
}
