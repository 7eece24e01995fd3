// Maps keyed by proof line ids. Solvers number their lines densely, so the
// common case is a flat table indexed by id, grown in fixed blocks (no copy
// and no unused capacity when it grows); an id far beyond the ones seen so
// far goes to a hash map instead, so that a few huge ids cost no huge table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

template <class T> class IdMap {
  static constexpr unsigned block_bits = 12;
  static constexpr size_t block_size = size_t(1) << block_bits;
  static constexpr uint32_t block_mask = block_size - 1;

  struct Block {
    T values[block_size];
    uint64_t present[block_size / 64];
    Block() : values(), present() {}
  };
  std::vector<std::unique_ptr<Block>> blocks;
  std::unordered_map<uint32_t, T> sparse;
  size_t entries = 0;
  size_t dense_hint = 0;

  bool fits_dense(uint32_t id) const {
    return id < 2 * entries + 65536 || id < dense_hint;
  }
  static bool bit(const Block &b, uint32_t i) {
    return (b.present[i >> 6] >> (i & 63)) & 1;
  }
  const Block *block_of(uint32_t id) const {
    const size_t k = id >> block_bits;
    return k < blocks.size() ? blocks[k].get() : nullptr;
  }

public:
  using value_type = std::pair<uint32_t, T>;

  // Ids below `limit` may go to the flat table even while the map is small
  // (for a map filled in descending order).
  void reserve_dense(size_t limit) { dense_hint = limit; }

  const T *find(uint32_t id) const {
    if (const Block *b = block_of(id))
      if (bit(*b, id & block_mask))
        return &b->values[id & block_mask];
    if (sparse.empty())
      return nullptr;
    auto it = sparse.find(id);
    return it == sparse.end() ? nullptr : &it->second;
  }
  T *find(uint32_t id) {
    return const_cast<T *>(static_cast<const IdMap *>(this)->find(id));
  }
  size_t count(uint32_t id) const { return find(id) ? 1 : 0; }

  // The entry of id, made with T() if absent; `made` tells which.
  T &emplace(uint32_t id, bool &made) {
    made = false;
    if (T *v = find(id))
      return *v;
    made = true;
    entries++;
    if (!fits_dense(id))
      return sparse[id] = T();
    const size_t k = id >> block_bits;
    if (k >= blocks.size())
      blocks.resize(k + 1);
    if (!blocks[k])
      blocks[k].reset(new Block());
    Block &b = *blocks[k];
    const uint32_t i = id & block_mask;
    b.present[i >> 6] |= uint64_t(1) << (i & 63);
    return b.values[i] = T();
  }
  T &operator[](uint32_t id) {
    bool made;
    return emplace(id, made);
  }

  bool erase(uint32_t id) {
    if (Block *b = const_cast<Block *>(block_of(id))) {
      const uint32_t i = id & block_mask;
      if (bit(*b, i)) {
        b->present[i >> 6] &= ~(uint64_t(1) << (i & 63));
        b->values[i] = T();
        entries--;
        return true;
      }
    }
    if (sparse.erase(id)) {
      entries--;
      return true;
    }
    return false;
  }

  size_t size() const { return entries; }
  bool empty() const { return entries == 0; }
  // Ids below this bound have their place in the flat table.
  size_t dense_extent() const { return blocks.size() << block_bits; }
  // Releases all memory.
  void clear() {
    std::vector<std::unique_ptr<Block>>().swap(blocks);
    std::unordered_map<uint32_t, T>().swap(sparse);
    entries = 0;
  }

  // Walks the entries, the flat table in id order, then the hash map,
  // yielding (id, value) pairs by value.
  class const_iterator {
    const IdMap *map = nullptr;
    size_t position = 0; // in the flat table; dense_extent() when past it
    typename std::unordered_map<uint32_t, T>::const_iterator in_sparse;

    void settle() {
      const size_t extent = map->dense_extent();
      while (position < extent) {
        const Block *b = map->blocks[position >> block_bits].get();
        if (!b)
          position = ((position >> block_bits) + 1) << block_bits;
        else if (bit(*b, static_cast<uint32_t>(position & block_mask)))
          return;
        else
          position++;
      }
    }
    bool at_end() const {
      return !map || (position == map->dense_extent() && in_sparse == map->sparse.end());
    }

  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::pair<uint32_t, T>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    explicit const_iterator(const IdMap *m) : map(m), in_sparse(m->sparse.begin()) {
      settle();
    }
    value_type operator*() const {
      if (position < map->dense_extent())
        return {static_cast<uint32_t>(position),
                map->blocks[position >> block_bits]->values[position & block_mask]};
      return *in_sparse;
    }
    const_iterator &operator++() {
      if (position < map->dense_extent()) {
        position++;
        settle();
      } else
        ++in_sparse;
      return *this;
    }
    bool operator==(const const_iterator &o) const {
      if (at_end() || o.at_end())
        return at_end() == o.at_end();
      return position == o.position && in_sparse == o.in_sparse;
    }
    bool operator!=(const const_iterator &o) const { return !(*this == o); }
  };
  const_iterator begin() const { return const_iterator(this); }
  const_iterator end() const { return const_iterator(); }
};

// The last use of every core line: the largest id of a core line that has it
// as a parent (0 for an empty constraint and for pinned lines).
class LastUseMap : public IdMap<uint32_t> {};

// The parents of every proof line, from the first pass. All lists lie in one
// pool of blocks, each list as its length followed by its parent ids; the
// map holds where a line's list starts. A line given again gets a new list.
class ParentMap {
  IdMap<uint64_t> where; // block number << 32 | offset in the block
  std::vector<std::unique_ptr<uint32_t[]>> pool;
  size_t pool_fill = 0, pool_capacity = 0; // of the last block
  static constexpr size_t first_block = 1024, largest_block = size_t(1) << 20;

  uint32_t *make_room(size_t n, uint64_t &location) {
    if (pool_capacity - pool_fill < n) {
      size_t size =
          pool.empty() ? first_block : std::min(2 * pool_capacity, largest_block);
      if (size < n)
        size = n;
      pool.emplace_back(new uint32_t[size]);
      pool_fill = 0;
      pool_capacity = size;
    }
    location = (static_cast<uint64_t>(pool.size() - 1) << 32) | pool_fill;
    uint32_t *room = pool.back().get() + pool_fill;
    pool_fill += n;
    return room;
  }
  const uint32_t *list_at(uint64_t location) const {
    return pool[location >> 32].get() + (location & 0xffffffffu);
  }

public:
  // A line's parents: a view into the pool.
  struct Parents {
    const uint32_t *first = nullptr, *last = nullptr;
    const uint32_t *begin() const { return first; }
    const uint32_t *end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
  };
  using value_type = std::pair<uint32_t, std::vector<uint32_t>>;

  // Walks the lines as the table does, yielding (id, parent list) pairs by
  // value.
  class const_iterator {
    const ParentMap *map = nullptr;
    IdMap<uint64_t>::const_iterator at;

  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ParentMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    const_iterator(const ParentMap *m, IdMap<uint64_t>::const_iterator at)
        : map(m), at(at) {}
    value_type operator*() const {
      const std::pair<uint32_t, uint64_t> entry = *at;
      const uint32_t *list = map->list_at(entry.second);
      return {entry.first, std::vector<uint32_t>(list + 1, list + 1 + list[0])};
    }
    const_iterator &operator++() {
      ++at;
      return *this;
    }
    bool operator==(const const_iterator &o) const { return at == o.at; }
    bool operator!=(const const_iterator &o) const { return !(*this == o); }
  };

  ParentMap() = default;
  // From (id, parent list) pairs, e.g. a std::map.
  template <class It> ParentMap(It begin, It end) {
    for (; begin != end; ++begin)
      assign(begin->first, begin->second);
  }

  void assign(uint32_t id, const uint32_t *begin, const uint32_t *end) {
    const size_t n = static_cast<size_t>(end - begin);
    uint64_t location;
    uint32_t *room = make_room(n + 1, location);
    room[0] = static_cast<uint32_t>(n);
    std::copy(begin, end, room + 1);
    where[id] = location;
  }
  void assign(uint32_t id, const std::vector<uint32_t> &parents) {
    assign(id, parents.data(), parents.data() + parents.size());
  }
  void assign(uint32_t id, std::initializer_list<uint32_t> parents) {
    assign(id, parents.begin(), parents.end());
  }

  // False for a line without an entry.
  bool find(uint32_t id, Parents &parents) const {
    const uint64_t *location = where.find(id);
    if (!location)
      return false;
    const uint32_t *list = list_at(*location);
    parents.first = list + 1;
    parents.last = list + 1 + list[0];
    return true;
  }

  size_t size() const { return where.size(); }
  bool empty() const { return where.empty(); }
  size_t dense_extent() const { return where.dense_extent(); }
  // Releases all memory.
  void clear() {
    where.clear();
    std::vector<std::unique_ptr<uint32_t[]>>().swap(pool);
    pool_fill = pool_capacity = 0;
  }

  const_iterator begin() const { return const_iterator(this, where.begin()); }
  const_iterator end() const { return const_iterator(this, where.end()); }
};

// What the second pass keeps per live proof line (its literals, its GRAT
// reference). Few lines are live at a time while their ids run through the
// whole proof, so the ids are hashed into an open-addressing index (linear
// probing, entries moved back on erase) over a pool of values. The pool
// grows by fixed chunks and reuses freed slots: a value never moves, so a
// reference to it stays valid until its own entry is erased, as with a
// node-based map, and no entry costs an allocation of its own.
// What an erased value of a LineMap keeps for the next line in its slot:
// a short literal list keeps its room, so that a line of common length is
// read without an allocation; anything larger gives its memory back. A slot
// holds at most what a live line held in it, so no more memory stays in use
// than at the peak.
inline void recycle(std::vector<int> &v) {
  if (v.capacity() <= 64)
    v.clear();
  else
    std::vector<int>().swap(v);
}
inline void recycle(int &v) { v = 0; }
template <class T> void recycle(T &v) { v = T(); }

template <class T> class LineMap {
public:
  struct value_type {
    uint32_t first;
    T second;
  };
  using iterator = value_type *;
  using const_iterator = const value_type *;

private:
  static constexpr uint32_t no_slot = UINT32_MAX;
  struct Index {
    uint32_t id;
    uint32_t slot; // into pool; no_slot when unused
  };
  std::vector<Index> index;
  size_t mask = 0;
  static constexpr unsigned chunk_bits = 10;
  std::vector<std::unique_ptr<value_type[]>> chunks;
  uint32_t pool_size = 0; // slots made so far
  std::vector<uint32_t> free_slots;
  size_t entries = 0;

  value_type &slot_value(uint32_t slot) const {
    return chunks[slot >> chunk_bits][slot & ((1u << chunk_bits) - 1)];
  }
  uint32_t new_slot() {
    if (!free_slots.empty()) {
      const uint32_t slot = free_slots.back();
      free_slots.pop_back();
      return slot;
    }
    if ((pool_size >> chunk_bits) == chunks.size())
      chunks.emplace_back(new value_type[size_t(1) << chunk_bits]());
    return pool_size++;
  }

  size_t home(uint32_t id) const {
    const uint64_t h = static_cast<uint64_t>(id) * 0x9e3779b97f4a7c15ull;
    return static_cast<size_t>(h >> 32) & mask;
  }
  void grow() {
    std::vector<Index> old(index.empty() ? 16 : 2 * index.size(), Index{0, no_slot});
    old.swap(index);
    mask = index.size() - 1;
    for (const Index &e : old)
      if (e.slot != no_slot) {
        size_t i = home(e.id);
        while (index[i].slot != no_slot)
          i = (i + 1) & mask;
        index[i] = e;
      }
  }
  // Where id sits in the index, or the unused place that ends its run.
  size_t place(uint32_t id) const {
    size_t i = home(id);
    while (index[i].slot != no_slot && index[i].id != id)
      i = (i + 1) & mask;
    return i;
  }

public:
  const_iterator find(uint32_t id) const {
    if (!entries)
      return nullptr;
    const Index &e = index[place(id)];
    return e.slot == no_slot ? nullptr : &slot_value(e.slot);
  }
  iterator find(uint32_t id) {
    return const_cast<iterator>(static_cast<const LineMap *>(this)->find(id));
  }
  const_iterator end() const { return nullptr; }
  iterator end() { return nullptr; }
  size_t count(uint32_t id) const { return find(id) ? 1 : 0; }

  T &operator[](uint32_t id) {
    if (iterator it = find(id))
      return it->second;
    if (2 * (entries + 1) > index.size())
      grow();
    const uint32_t slot = new_slot();
    value_type &v = slot_value(slot);
    v.first = id;
    index[place(id)] = Index{id, slot};
    entries++;
    return v.second;
  }

  size_t erase(uint32_t id) {
    if (!entries)
      return 0;
    size_t gap = place(id);
    if (index[gap].slot == no_slot)
      return 0;
    recycle(slot_value(index[gap].slot).second);
    free_slots.push_back(index[gap].slot);
    // Later entries of the probe run move back into the gap when their home
    // does not lie between the gap and themselves.
    for (size_t j = (gap + 1) & mask; index[j].slot != no_slot; j = (j + 1) & mask) {
      const size_t h = home(index[j].id);
      if (((j - h) & mask) >= ((j - gap) & mask)) {
        index[gap] = index[j];
        gap = j;
      }
    }
    index[gap].slot = no_slot;
    entries--;
    return 1;
  }

  size_t size() const { return entries; }
  bool empty() const { return entries == 0; }
};
