// The id-keyed maps of the first pass and the core: dense and sparse ids
// behave alike, and sparse ids cost no table up to the largest id.
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "id_map.h"
#include "proof_translator.h"

namespace {

using Ids = std::vector<uint32_t>;

struct ParentCase {
  std::vector<std::pair<uint32_t, Ids>> lines; // in order; a repeated id replaces
  std::map<uint32_t, Ids> expected;
};

TEST(IdMap, ParentListsByIdDenseAndSparse) {
  const ParentCase cases[] = {
      {{{1, {}}, {2, {}}, {3, {1, 2}}}, {{1, {}}, {2, {}}, {3, {1, 2}}}},
      {{{5, {1}}, {5, {2, 3}}, {6, {}}}, {{5, {2, 3}}, {6, {}}}},
      {{{0, {}}, {4294967295u, {0, 7}}, {3000000000u, {4294967295u}}, {9, {}}},
       {{0, {}}, {9, {}}, {3000000000u, {4294967295u}}, {4294967295u, {0, 7}}}},
      // A sparse id seen again once the table has reached it.
      {{{70000, {1}}, {1, {}}, {70000, {2}}}, {{1, {}}, {70000, {2}}}},
  };
  for (const ParentCase &c : cases) {
    ParentMap m;
    for (const auto &line : c.lines)
      m.assign(line.first, line.second);
    EXPECT_EQ(m.size(), c.expected.size());
    EXPECT_EQ((std::map<uint32_t, Ids>(m.begin(), m.end())), c.expected);
    for (const auto &entry : c.expected) {
      ParentMap::Parents ps;
      ASSERT_TRUE(m.find(entry.first, ps)) << entry.first;
      EXPECT_EQ(Ids(ps.begin(), ps.end()), entry.second) << entry.first;
    }
    ParentMap::Parents ps;
    EXPECT_FALSE(m.find(12345, ps));
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_FALSE(m.find(c.expected.begin()->first, ps));
  }
}

TEST(IdMap, LongListsAndManyLines) {
  ParentMap m;
  Ids big(3000000);
  for (uint32_t i = 0; i < big.size(); i++)
    big[i] = i + 1;
  for (uint32_t id = 1; id <= 200000; id++)
    m.assign(id, {id - 1, id + 1});
  m.assign(7, big); // longer than a pool block
  ParentMap::Parents ps;
  ASSERT_TRUE(m.find(7, ps));
  EXPECT_EQ(Ids(ps.begin(), ps.end()), big);
  ASSERT_TRUE(m.find(200000, ps));
  EXPECT_EQ(Ids(ps.begin(), ps.end()), (Ids{199999, 200001}));
  EXPECT_EQ(m.size(), 200000u);
}

TEST(IdMap, SparseIdsMakeNoLargeTable) {
  LastUseMap m;
  for (uint32_t k = 0; k < 1000; k++)
    m[4294967295u - k * 4000000u] = k;
  EXPECT_LT(m.dense_extent(), 1u << 20);
  EXPECT_EQ(m.size(), 1000u);
  EXPECT_EQ(m[4294967295u], 0u);
  EXPECT_EQ(*m.find(4294967295u - 4000000u), 1u);
}

TEST(IdMap, LastUseInsertEraseAndListing) {
  LastUseMap m;
  m.reserve_dense(100);
  bool made;
  m.emplace(99, made) = 0; // descending fill inside the reserved range
  EXPECT_TRUE(made);
  m.emplace(99, made) = 5;
  EXPECT_FALSE(made);
  m[3] = 99;
  m[4000000000u] = 3;
  EXPECT_EQ(m.count(3), 1u);
  EXPECT_TRUE(m.erase(3));
  EXPECT_FALSE(m.erase(3));
  EXPECT_EQ(m.count(3), 0u);
  EXPECT_EQ(m.find(3), nullptr);
  EXPECT_EQ((std::map<uint32_t, uint32_t>(m.begin(), m.end())),
            (std::map<uint32_t, uint32_t>{{99, 5}, {4000000000u, 3}}));
  EXPECT_EQ(m[3], 0u); // made again, as a map's operator[] does
  EXPECT_EQ(m.size(), 3u);
}

// The live-line table against a std::unordered_map under random inserts,
// overwrites and erasures (few keys: long probe runs, slots reused), and a
// reference to a value stays valid while other entries come and go.
TEST(LineMap, AgreesWithAHashMapAndKeepsValuesInPlace) {
  std::mt19937 rng(7);
  LineMap<std::vector<int>> m;
  std::unordered_map<uint32_t, std::vector<int>> reference;
  m[1000000] = {42};
  const std::vector<int> &pinned = m[1000000];
  for (int round = 0; round < 200000; round++) {
    const uint32_t id = static_cast<uint32_t>(rng() % 500) * 7919u;
    const int v = static_cast<int>(rng() % 1000);
    switch (rng() % 3) {
    case 0:
      m[id].push_back(v);
      reference[id].push_back(v);
      break;
    case 1:
      EXPECT_EQ(m.erase(id), reference.erase(id));
      break;
    default: {
      auto it = m.find(id);
      auto r = reference.find(id);
      ASSERT_EQ(it == m.end(), r == reference.end());
      if (it != m.end()) {
        EXPECT_EQ(it->first, id);
        EXPECT_EQ(it->second, r->second);
      }
    }
    }
    ASSERT_EQ(m.size(), reference.size() + 1);
  }
  for (const auto &entry : reference)
    EXPECT_EQ(m[entry.first], entry.second);
  EXPECT_EQ(&pinned, &m[1000000]);
  EXPECT_EQ(pinned, std::vector<int>{42});
  EXPECT_EQ(m.erase(1000000), 1u);
  EXPECT_EQ(m.count(1000000), 0u);
}

} // namespace
