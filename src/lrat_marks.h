// The byte per variable that both halves of the LRAT pass keep, each in a
// table of its own (LRATWriter for the top level and its checks,
// LRATChains for the chains): a byte a variable keeps the tables small
// enough to stay in the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LRATMarks {
  enum : uint8_t {
    top_pos = 1,   // true at the top level
    top_neg = 2,   // false at the top level
    local_pos = 4, // true in the chain being built
    local_neg = 8,
    seen_pos = 16, // met in the clause at hand, while repetitions are sought
    seen_neg = 32
  };
  static int var_of(int lit) { return lit < 0 ? -lit : lit; }
  // The mark of a negative literal is twice that of the positive one: a
  // shift by the sign bit picks it without a branch (the signs of a
  // clause's literals follow no pattern a branch predictor could learn).
  static unsigned negative(int lit) { return static_cast<uint32_t>(lit) >> 31; }

  // The n literals at c into `out` without their repetitions, each first
  // occurrence kept in place; the seen marks of `state` are cleared again.
  // Both checkers take a clause with a repeated literal as one with two
  // open literals when it becomes unit.
  static void without_repetitions(const int *c, size_t n, uint8_t *state,
                                  std::vector<int> &out) {
    out.clear();
    for (size_t i = 0; i < n; i++) {
      const int l = c[i];
      const uint8_t mark = static_cast<uint8_t>(seen_pos << negative(l));
      if (state[var_of(l)] & mark)
        continue;
      state[var_of(l)] |= mark;
      out.push_back(l);
    }
    for (int l : out)
      state[var_of(l)] &= static_cast<uint8_t>(~(seen_pos | seen_neg));
  }
};
