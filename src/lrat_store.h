// The clause store of the LRAT pass: the clauses still to be used, found by
// GRAT id. Each is an entry of values laid out as the chains read it
//   GRAT id, LRAT id, length, literals
// and the records handed to the chains thread name entries by their
// address instead of carrying copies. So an entry never moves and its
// memory is not used again while a record handed over, or being filled,
// may still name it: entries live in segments, a segment whose entries are
// all gone is retired with the number of the record block being filled,
// and it is filled again only once the chains have worked through that
// block. Compaction copies the entries still held out of segments that are
// mostly gone; the old copies stay readable until their segment is reused.
//
// Only the thread that owns the store calls its members; the chains read
// entries, which nobody writes once made, through the addresses alone.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class LRATStore {
public:
  // An entry's place: its segment and its offset in it.
  using Handle = uint32_t;
  static constexpr Handle absent = UINT32_MAX;

  LRATStore() = default;
  LRATStore(const LRATStore &) = delete;
  LRATStore &operator=(const LRATStore &) = delete;
  ~LRATStore();

  // Ids below `ids` can be held.
  void reserve(size_t ids) { pages.resize((ids >> page_bits) + 1, nullptr); }

  // Adds the clause `id` (not held); segments retired with a block number
  // up to `worked` can be filled again. Its entry, or null when the store
  // would outgrow its handles (16 GB of entries).
  const int32_t *add(int32_t id, int32_t lrat_id, const int *lits, size_t n, uint64_t worked);
  // The handle of a clause held, `absent` if it is not.
  Handle find(int32_t id) const {
    const size_t p = static_cast<uint32_t>(id) >> page_bits;
    return p < pages.size() && pages[p] ? pages[p]->at[id & (page_ids - 1)].handle : absent;
  }
  // Any value: those beyond the ids held are not there.
  void prefetch(int32_t id) const {
    const size_t p = static_cast<uint32_t>(id) >> page_bits;
    if (p < pages.size() && pages[p])
      __builtin_prefetch(pages[p]->at + (id & (page_ids - 1)));
  }
  const int32_t *entry(Handle h) const {
    assert(h != absent);
    return segments[h >> offset_bits]->values.get() + (h & (segment_values - 1));
  }
  static size_t entry_size(const int32_t *e) { return 3 + static_cast<size_t>(e[2]); }
  // Forgets the clause `id` if it is held; its entry stays readable until
  // the chains have worked through record block `filling`, the one being
  // filled. Its handle, or `absent`.
  Handle remove(int32_t id, uint64_t filling);
  // Values of the entries added and removed since `turnover_seen`: the
  // room that waits for the chains grows with it.
  size_t turnover() const { return turned_over; }
  void turnover_seen() { turned_over = 0; }
  // Whether most of the segments' room is taken by entries gone: then
  // `compact`, between items, so that no handle or address taken for the
  // item at hand goes stale.
  bool wants_compaction() const {
    return used_values > 2 * live_values + 4 * segment_values;
  }
  bool compact(uint64_t filling, uint64_t worked);

private:
  /*------------------------------------------------------------------------*/
  // From GRAT id to handle: a table kept in pages of consecutive ids, made
  // when a clause of theirs is stored and given up when their last one
  // goes. Its size follows the ids of the clauses held, not all ids, and
  // the hints of a lemma, mostly ids close together, are found in a few
  // cache lines. Beside the handle the slot keeps the entry's size, so that
  // forgetting a clause does not read its entry (a cache miss per clause).
  static constexpr unsigned page_bits = 10;
  static constexpr size_t page_ids = size_t(1) << page_bits;
  struct Slot {
    Handle handle;
    uint32_t size;
  };
  struct Page {
    uint32_t held = 0;
    Slot at[page_ids];
  };
  std::vector<Page *> pages; // by id >> page_bits; null: none held
  std::vector<Page *> spare;
  void set(int32_t id, Handle h, size_t size);

  /*------------------------------------------------------------------------*/
  // Segments of 2^18 values; an entry longer than that gets a segment of
  // its own, as large as the entry.
  static constexpr unsigned offset_bits = 18;
  static constexpr size_t segment_values = size_t(1) << offset_bits;
  static constexpr size_t most_segments = (size_t(1) << (32 - offset_bits)) - 1;
  struct Segment {
    std::unique_ptr<int32_t[]> values;
    size_t capacity = 0, fill = 0;
    size_t live = 0;         // values of the entries held
    uint64_t free_after = 0; // the record block of its last removal
  };
  std::vector<std::unique_ptr<Segment>> segments;
  std::deque<uint32_t> retired;  // no entry held; reused in this order
  uint32_t current = UINT32_MAX; // the segment being filled
  size_t live_values = 0;        // of the entries held
  size_t used_values = 0;        // room of the segments not retired
  size_t turned_over = 0;

  Handle handle(uint32_t segment, size_t offset) const {
    assert(offset < segment_values);
    return (segment << offset_bits) | static_cast<Handle>(offset);
  }
  bool room_for(size_t size, uint64_t worked, uint32_t &segment);
  bool new_segment(size_t capacity, uint64_t worked, uint32_t &segment);
  int32_t *place(uint32_t segment, int32_t id, size_t size);
  void retire(uint32_t segment);
};
