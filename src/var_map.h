// Tables by variable, both a flat table for the dense variable numbers of
// real formulas and a hash map for numbers far beyond the ones seen so far,
// so that one huge number costs no huge table (IdMap in id_map.h is the same
// for proof line ids). VarMap holds the values of the countermodel arrays:
// every reduction touches its variable's entries, and a hash node per lookup
// would cost more than the step; a variable without an entry reads as T().
// VarTable holds the quantifier records.
#pragma once

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "records.h"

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

// Quantifier records by variable; it also tells an absent variable from one
// with a record.
class VarTable {
  std::vector<qdata> dense;
  std::vector<uint8_t> present;
  std::unordered_map<int, qdata> sparse;
  size_t entries = 0;

  bool fits_dense(int v) const {
    return v >= 0 && static_cast<size_t>(v) < 2 * entries + 4096;
  }

public:
  const qdata *find(int v) const {
    if (v >= 0 && static_cast<size_t>(v) < present.size() && present[v])
      return &dense[v];
    if (sparse.empty())
      return nullptr;
    auto it = sparse.find(v);
    return it == sparse.end() ? nullptr : &it->second;
  }
  // Enters an absent variable as existential at depth 0.
  qdata &operator[](int v) {
    if (const qdata *q = find(v))
      return *const_cast<qdata *>(q);
    entries++;
    if (!fits_dense(v))
      return sparse[v] = qdata{0, 0};
    if (static_cast<size_t>(v) >= dense.size()) {
      // Grown by doubling: a prefix enters its variables one by one, mostly
      // in increasing order.
      const size_t size = std::max(static_cast<size_t>(v) + 1, 2 * dense.size());
      dense.resize(size, qdata{0, 0});
      present.resize(size, 0);
    }
    present[v] = 1;
    return dense[v] = qdata{0, 0};
  }
  size_t count(int v) const { return find(v) ? 1 : 0; }
  size_t size() const { return entries; }
  bool empty() const { return entries == 0; }
  void clear() {
    dense.clear();
    present.clear();
    sparse.clear();
    entries = 0;
  }
};
