#include "lrat_store.h"

#include <algorithm>
#include <cstring>

LRATStore::~LRATStore() {
  for (Page *page : pages)
    delete page;
  for (Page *page : spare)
    delete page;
}

/*------------------------------------------------------------------------*/
// The table from GRAT id to handle.

void LRATStore::set(int32_t id, Handle h, size_t size) {
  assert(id > 0 && (static_cast<size_t>(id) >> page_bits) < pages.size());
  Page *&page = pages[static_cast<uint32_t>(id) >> page_bits];
  if (!page) {
    if (spare.empty())
      page = new Page;
    else {
      page = spare.back();
      spare.pop_back();
    }
    std::fill(page->at, page->at + page_ids, Slot{absent, 0});
    page->held = 0;
  }
  Slot &at = page->at[id & (page_ids - 1)];
  page->held += at.handle == absent;
  at = Slot{h, static_cast<uint32_t>(size)};
}

LRATStore::Handle LRATStore::remove(int32_t id, uint64_t filling) {
  const size_t p = static_cast<uint32_t>(id) >> page_bits;
  Page *&page = pages[p];
  if (!page)
    return absent;
  Slot &at = page->at[id & (page_ids - 1)];
  const Handle h = at.handle;
  if (h == absent)
    return absent;
  const size_t size = at.size;
  at.handle = absent;
  if (--page->held == 0) {
    spare.push_back(page);
    page = nullptr;
  }
  const uint32_t s = h >> offset_bits;
  Segment &segment = *segments[s];
  assert(segment.live >= size && live_values >= size);
  segment.free_after = filling;
  live_values -= size;
  turned_over += size;
  segment.live -= size;
  if (segment.live == 0 && s != current)
    retire(s);
  return h;
}

/*------------------------------------------------------------------------*/
// Segments.

// A segment of at least `capacity` values to fill from its start: a retired
// one the chains are done with, else a new one.
bool LRATStore::new_segment(size_t capacity, uint64_t worked, uint32_t &s) {
  if (!retired.empty() && segments[retired.front()]->free_after <= worked) {
    s = retired.front();
    retired.pop_front();
  } else {
    if (segments.size() >= most_segments)
      return false;
    s = static_cast<uint32_t>(segments.size());
    segments.emplace_back(new Segment);
  }
  Segment &segment = *segments[s];
  if (segment.capacity != capacity) {
    segment.values.reset(new int32_t[capacity]);
    segment.capacity = capacity;
  }
  segment.fill = segment.live = 0;
  used_values += capacity;
  return true;
}

// The segment that takes the next entry of `size` values: the one being
// filled, or a new one; an entry longer than a segment gets its own.
bool LRATStore::room_for(size_t size, uint64_t worked, uint32_t &s) {
  if (size > segment_values)
    return new_segment(size, worked, s);
  if (current != UINT32_MAX && segments[current]->fill + size <= segment_values) {
    s = current;
    return true;
  }
  if (!new_segment(segment_values, worked, s))
    return false;
  const uint32_t full = current;
  current = s;
  if (full != UINT32_MAX && segments[full]->live == 0)
    retire(full);
  return true;
}

// Room for an entry of `size` values in segment `s`, held under `id`.
int32_t *LRATStore::place(uint32_t s, int32_t id, size_t size) {
  Segment &segment = *segments[s];
  int32_t *const e = segment.values.get() + segment.fill;
  set(id, handle(s, segment.fill), size);
  segment.fill += size;
  segment.live += size;
  live_values += size;
  turned_over += size;
  return e;
}

void LRATStore::retire(uint32_t s) {
  assert(segments[s]->live == 0 && s != current);
  used_values -= segments[s]->capacity;
  retired.push_back(s);
}

const int32_t *LRATStore::add(int32_t id, int32_t lrat_id, const int *lits, size_t n,
                              uint64_t worked) {
  assert(find(id) == absent);
  const size_t size = 3 + n;
  uint32_t s;
  if (!room_for(size, worked, s))
    return nullptr;
  int32_t *const e = place(s, id, size);
  e[0] = id;
  e[1] = lrat_id;
  e[2] = static_cast<int32_t>(n);
  std::memcpy(e + 3, lits, n * sizeof(int32_t));
  return e;
}

// The entries still held in segments less than half taken by them are
// copied into the segment being filled (every segment left is then at
// least half taken, but for that one); the old copies stay readable until
// their segment is reused.
bool LRATStore::compact(uint64_t filling, uint64_t worked) {
  const uint32_t count = static_cast<uint32_t>(segments.size());
  for (uint32_t s = 0; s < count; s++) {
    Segment &from = *segments[s];
    if (s == current || from.live == 0 || 2 * from.live >= from.capacity)
      continue;
    for (size_t at = 0; at < from.fill && from.live > 0;) {
      const int32_t *const old = from.values.get() + at;
      const size_t size = entry_size(old);
      if (find(old[0]) == handle(s, at)) {
        uint32_t to;
        if (!room_for(size, worked, to))
          return false;
        from.live -= size;
        live_values -= size;
        std::memcpy(place(to, old[0], size), old, size * sizeof(int32_t));
      }
      at += size;
    }
    assert(from.live == 0);
    from.free_after = filling;
    retire(s);
  }
  return true;
}
