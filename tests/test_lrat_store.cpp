// The clause store of the LRAT pass: an entry stays where it was made, and
// readable, until the chains have worked through the record block it was
// last named in, through segment reuse and compaction alike; the small
// traces of the other tests never fill a segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lrat_store.h"

namespace {

// Entries of 1003 values: 261 fill a segment of 2^18.
constexpr size_t kLits = 1000;
constexpr int32_t kPerSegment = 261;

std::vector<int> literals_of(int32_t id, size_t n) {
  std::vector<int> lits(n);
  for (size_t i = 0; i < n; i++)
    lits[i] = static_cast<int>((id * 7 + static_cast<int32_t>(i)) % 5000 + 1);
  return lits;
}

// The entry as add wrote it: GRAT id, LRAT id (the GRAT id plus 1000), the
// length and the literals.
bool holds(const int32_t *e, int32_t id, size_t n = kLits) {
  const std::vector<int> lits = literals_of(id, n);
  if (e[0] != id || e[1] != id + 1000 || e[2] != static_cast<int32_t>(n))
    return false;
  for (size_t i = 0; i < n; i++)
    if (e[3 + i] != lits[i])
      return false;
  return true;
}

void add(LRATStore &store, int32_t id, uint64_t worked, size_t n = kLits) {
  const std::vector<int> lits = literals_of(id, n);
  ASSERT_TRUE(store.add(id, id + 1000, lits.data(), lits.size(), worked));
}

const int32_t *entry_of(const LRATStore &store, int32_t id) {
  const LRATStore::Handle h = store.find(id);
  return h == LRATStore::absent ? nullptr : store.entry(h);
}

TEST(LratStore, SegmentsAreReusedOnlyOnceTheChainsArePast) {
  LRATStore store;
  store.reserve(4 * kPerSegment + 1);
  for (int32_t id = 1; id <= 2 * kPerSegment; id++)
    add(store, id, 0);
  std::vector<const int32_t *> first(kPerSegment + 1);
  for (int32_t id = 1; id <= kPerSegment; id++) {
    first[id] = entry_of(store, id);
    // Named in block 5, the one being filled.
    ASSERT_NE(store.remove(id, 5), LRATStore::absent);
    EXPECT_EQ(store.find(id), LRATStore::absent);
  }
  EXPECT_EQ(store.remove(1, 5), LRATStore::absent);

  // The chains are at block 4: a segment's worth of new entries goes to new
  // memory, the old entries stay as they were.
  for (int32_t id = 2 * kPerSegment + 1; id <= 3 * kPerSegment; id++)
    add(store, id, 4);
  for (int32_t id = 1; id <= kPerSegment; id++)
    ASSERT_TRUE(holds(first[id], id)) << id;

  // Past block 5 the first segment is filled again.
  add(store, 3 * kPerSegment + 1, 5);
  add(store, 3 * kPerSegment + 2, 5);
  const int32_t *reused = entry_of(store, 3 * kPerSegment + 2);
  EXPECT_TRUE(reused == first[1] || reused == first[2]);
  for (int32_t id = kPerSegment + 1; id <= 3 * kPerSegment + 2; id++)
    ASSERT_TRUE(holds(entry_of(store, id), id)) << id;
}

// Short entries, a million: compaction waits for more room taken by
// entries gone than a few segments.
TEST(LratStore, CompactionKeepsWhatIsHeldAndTheOldCopies) {
  LRATStore store;
  const int32_t ids = 1000000;
  store.reserve(static_cast<size_t>(ids) + 1);
  for (int32_t id = 1; id <= ids; id++)
    add(store, id, 0, 2);
  for (int32_t id = 1; id <= ids; id++)
    if (id % 4 != 0)
      store.remove(id, 3);
  ASSERT_TRUE(store.wants_compaction());
  std::vector<const int32_t *> before;
  for (int32_t id = 4; id <= ids; id += 4)
    before.push_back(entry_of(store, id));
  ASSERT_TRUE(store.compact(3, 2));
  EXPECT_FALSE(store.wants_compaction());
  size_t moved = 0;
  for (int32_t id = 4; id <= ids; id += 4) {
    const int32_t *now = entry_of(store, id);
    ASSERT_TRUE(holds(now, id, 2)) << id;
    // The old copy is still there for the chains to read.
    const int32_t *old = before[static_cast<size_t>(id / 4 - 1)];
    ASSERT_TRUE(holds(old, id, 2)) << id;
    moved += now != old;
  }
  EXPECT_GT(moved, 0u);
  for (int32_t id = 1; id <= ids; id++)
    ASSERT_TRUE(id % 4 == 0 || store.find(id) == LRATStore::absent) << id;
}

TEST(LratStore, AnEntryLongerThanASegmentHasItsOwn) {
  LRATStore store;
  store.reserve(10);
  std::vector<int> lits(300000);
  for (size_t i = 0; i < lits.size(); i++)
    lits[i] = static_cast<int>(i + 1);
  ASSERT_TRUE(store.add(3, 9, lits.data(), lits.size(), 0));
  add(store, 4, 0);
  const int32_t *e = entry_of(store, 3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[2], 300000);
  EXPECT_EQ(e[3 + 299999], 300000);
  EXPECT_TRUE(holds(entry_of(store, 4), 4));
  EXPECT_NE(store.remove(3, 1), LRATStore::absent);
  ASSERT_TRUE(store.add(5, 9, lits.data(), 10, 1));
  EXPECT_TRUE(holds(entry_of(store, 4), 4));
  EXPECT_EQ(entry_of(store, 5)[12], 10);
}

} // namespace
