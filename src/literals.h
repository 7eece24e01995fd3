// Literal and clause utilities. A constraint is canonical when it is strictly
// increasing in the literal order: by variable, the negative literal first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A QRP body ends at its result line, "r ..." in either case. (No tolower:
// this is asked of every line.)
inline bool is_result_line_start(int c) { return c == 'r' || c == 'R'; }

// Magnitudes are taken as unsigned values so that even INT_MIN has one.
inline uint32_t magnitude(int lit) {
  uint32_t u = static_cast<uint32_t>(lit);
  return lit < 0 ? 0u - u : u;
}

// The literal order as plain numbers: two keys per variable, the negative
// literal's first; 0 is no literal's key.
inline size_t literal_key(int lit) {
  return 2 * static_cast<size_t>(magnitude(lit)) + (lit > 0);
}

// These sit on the hot path of every step check, hence inline.
inline bool compare_lits(int a, int b) {
  uint32_t ma = magnitude(a), mb = magnitude(b);
  return ma < mb || (ma == mb && a < b);
}

// The difference wraps as 32-bit signed arithmetic; for literals of
// variables below 2^31 it is exact.
inline bool compare_lits_weak(int a, int b) {
  return static_cast<int32_t>(magnitude(b) - magnitude(a)) > 0;
}
void sort_and_remove_duplicate_literals(std::vector<int> &v);
template <class T> void negate(std::vector<T> &v) {
  for (T &x : v)
    x = -x;
}

// The canonical form of a line just read, negated first for a term line.
void make_line_canonical(std::vector<int> &v, bool term);
bool setequal(const std::vector<int> &a, const std::vector<int> &b);
bool has_literal(const std::vector<int> &v, int lit);

// Membership queries whose arguments come in non-decreasing order between two
// rewinds; the cursor only moves forward, so a scan of a whole clause against
// another costs time linear in both.
class SortedQueryOracle {
  const std::vector<int> &data;
  size_t cursor = 0;
  size_t size;
  bool (*less)(int, int);

public:
  SortedQueryOracle(const std::vector<int> &data, bool (*less)(int, int))
      : data(data), size(data.size()), less(less) {}
  bool done() const { return cursor == size; }
  // The cursor stops at the first element that does not precede the query,
  // so that a later query for the other literal of the same variable
  // (equivalent under the weak order) still sees the whole run of that
  // variable.
  bool has(int lit) {
    // Every caller passes the weak order; calling it directly lets it be
    // inlined into the scan.
    if (less == compare_lits_weak)
      return scan(lit, compare_lits_weak);
    return scan(lit, less);
  }
  void rewind() { cursor = 0; }

private:
  template <class Less> bool scan(int lit, Less precedes) {
    while (cursor < size && precedes(data[cursor], lit))
      cursor++;
    for (size_t i = cursor; i < size && !precedes(lit, data[i]); i++)
      if (data[i] == lit)
        return true;
    return false;
  }
};
