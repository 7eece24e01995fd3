// Values by variable for the countermodel arrays: a flat table for the dense
// variable numbers of real formulas (every reduction touches its variable's
// entries, and a hash node per lookup would cost more than the step), a hash
// map for numbers far beyond the ones seen so far, so that one huge number
// costs no huge table. A variable without an entry reads as T().
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

template <class T> class VarMap {
  std::vector<T> dense;
  std::unordered_map<int, T> sparse;

  bool fits_dense(int v) const {
    return v >= 0 && static_cast<size_t>(v) < 2 * dense.size() + 4096;
  }

public:
  T &operator[](int v) {
    if (v >= 0 && static_cast<size_t>(v) < dense.size())
      return dense[v];
    if (!fits_dense(v))
      return sparse[v];
    dense.resize(static_cast<size_t>(v) + 1);
    return dense[v];
  }
  // No entry is made for a variable that has none.
  const T &at(int v) const {
    static const T none{};
    if (v >= 0 && static_cast<size_t>(v) < dense.size())
      return dense[v];
    auto it = sparse.find(v);
    return it == sparse.end() ? none : it->second;
  }
};
