// Literal order, canonical form of constraints and membership queries.
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "proof_translator.h"

namespace {

int key_literal(size_t key) {
  const int m = static_cast<int>(key >> 1);
  return key & 1 ? m : -m;
}

// Sorting by setting one bit per key and reading the bits back in order also
// drops the duplicates; the reading clears the bits for the next call.
void sort_by_key_bits(std::vector<int> &v, size_t largest_key) {
  // All zero between calls; one per thread, as tests may translate in several.
  static thread_local std::vector<uint64_t> bits;
  const size_t words = largest_key / 64 + 1;
  if (bits.size() < words)
    bits.resize(words, 0);
  for (int lit : v) {
    const size_t key = literal_key(lit);
    bits[key / 64] |= uint64_t(1) << (key % 64);
  }
  size_t n = 0;
  for (size_t w = 0; w < words; w++) {
    for (uint64_t word = bits[w]; word; word &= word - 1)
      v[n++] = key_literal(64 * w + static_cast<size_t>(__builtin_ctzll(word)));
    bits[w] = 0;
  }
  v.resize(n);
}

} // namespace

// Solvers mostly print their lines in order already; a strictly increasing
// vector is canonical as it stands. The terms of random formulas come in the
// solver's order, though, and long: the bit sort is linear in the line and in
// its variable range, which pays when the range is not much sparser than the
// line, the rule for formula variables. Short lines are left to std::sort,
// whose insertion sort is quick on them.
void sort_and_remove_duplicate_literals(std::vector<int> &v) {
  auto less = [](int a, int b) { return compare_lits(a, b); };
  bool canonical = true;
  for (size_t i = 1; i < v.size() && canonical; i++)
    canonical = less(v[i - 1], v[i]);
  if (canonical)
    return;
  if (v.size() >= 16) {
    size_t largest_key = 0;
    for (int lit : v)
      largest_key = std::max(largest_key, literal_key(lit));
    if (largest_key / 64 < 4 * v.size() + 64) {
      sort_by_key_bits(v, largest_key);
      return;
    }
  }
  std::sort(v.begin(), v.end(), less);
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Negation keeps a canonical line ordered by variable and only turns each
// pair -x x into x -x; putting the pairs back while the order is checked
// keeps the common line at one pass after the negation, and without a sort.
void make_line_canonical(std::vector<int> &v, bool term) {
  if (term)
    negate(v);
  int *d = v.data();
  const size_t n = v.size();
  // Canonical: magnitudes increase, or stay for a pair -x x.
  bool canonical = true;
  uint32_t previous = n ? magnitude(d[0]) : 0;
  for (size_t i = 1; i < n && canonical; i++) {
    const uint32_t m = magnitude(d[i]);
    if (m > previous) {
      previous = m;
      continue;
    }
    if (term && d[i] == -d[i - 1] && d[i] < 0)
      std::swap(d[i - 1], d[i]);
    canonical = m == previous && d[i - 1] < d[i] && (i < 2 || magnitude(d[i - 2]) < m);
  }
  if (!canonical)
    sort_and_remove_duplicate_literals(v);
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
