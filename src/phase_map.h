// Phase tables. A proof line keeps the phases of its merged variables in a
// short list sorted by variable, so that a step merges the lists of its
// parents into the resolvent's and walks a list alongside its canonical
// clause, instead of looking up every literal.
//
// FlatIntMap maps small keys to ints in an open-addressing hash table
// (linear probing, entries moved back on erase), for tables where a node per
// entry would cost an allocation and a cache miss each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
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
  return low < list.size() && phase_order(list[low].variable) == m ? &list[low]
                                                                  : nullptr;
}

template <class Key, class Hash> class FlatIntMap {
public:
  struct value_type {
    Key first;
    int second;
    bool used;
  };
  using iterator = value_type *;
  using const_iterator = const value_type *;

private:
  std::vector<value_type> slots;
  size_t entries = 0;
  size_t mask = 0;

  size_t home(const Key &k) const {
    const uint64_t h = static_cast<uint64_t>(Hash()(k)) * 0x9e3779b97f4a7c15ull;
    return static_cast<size_t>(h ^ (h >> 29)) & mask;
  }
  void grow() {
    std::vector<value_type> old;
    old.swap(slots);
    slots.assign(old.empty() ? 16 : 2 * old.size(), value_type{Key(), 0, false});
    mask = slots.size() - 1;
    for (const value_type &s : old)
      if (s.used) {
        size_t i = home(s.first);
        while (slots[i].used)
          i = (i + 1) & mask;
        slots[i] = s;
      }
  }

public:
  const_iterator find(const Key &k) const {
    if (!entries)
      return nullptr;
    for (size_t i = home(k); slots[i].used; i = (i + 1) & mask)
      if (slots[i].first == k)
        return &slots[i];
    return nullptr;
  }
  iterator find(const Key &k) {
    return const_cast<iterator>(static_cast<const FlatIntMap *>(this)->find(k));
  }
  const_iterator end() const { return nullptr; }
  iterator end() { return nullptr; }
  size_t count(const Key &k) const { return find(k) ? 1 : 0; }

  // Like std::unordered_map::emplace; earlier iterators are invalid after it.
  std::pair<iterator, bool> emplace(const Key &k, int value) {
    if (iterator it = find(k))
      return {it, false};
    if (2 * (entries + 1) > slots.size())
      grow();
    size_t i = home(k);
    while (slots[i].used)
      i = (i + 1) & mask;
    slots[i] = value_type{k, value, true};
    entries++;
    return {&slots[i], true};
  }
  int &operator[](const Key &k) { return emplace(k, 0).first->second; }
  int &at(const Key &k) {
    if (iterator it = find(k))
      return it->second;
    throw std::out_of_range("FlatIntMap::at");
  }
  const int &at(const Key &k) const {
    if (const_iterator it = find(k))
      return it->second;
    throw std::out_of_range("FlatIntMap::at");
  }

  size_t erase(const Key &k) {
    iterator it = find(k);
    if (!it)
      return 0;
    // Later entries of the probe run move back into the gap when their home
    // does not lie between the gap and themselves.
    size_t gap = static_cast<size_t>(it - slots.data());
    for (size_t j = (gap + 1) & mask; slots[j].used; j = (j + 1) & mask) {
      const size_t h = home(slots[j].first);
      if (((j - h) & mask) >= ((j - gap) & mask)) {
        slots[gap] = slots[j];
        gap = j;
      }
    }
    slots[gap].used = false;
    entries--;
    return 1;
  }

  size_t size() const { return entries; }
  bool empty() const { return entries == 0; }
  void clear() {
    std::vector<value_type>().swap(slots);
    entries = 0;
    mask = 0;
  }
};
