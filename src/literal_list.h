// Reading the literal list of a proof or formula line in place.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "literals.h"
#include "number_parse.h"

// Appends the literals up to the closing 0 (or the first non-number) and
// tells whether a 0 closed them. They are gathered on the stack first, so
// that a clause costs one allocation of exactly its size, or none in the
// room a released line left (see recycle): core clauses stay in memory until
// their last use, and growth by doubling would leave up to half of it
// unused. `increasing` tells whether the magnitudes of the literals read
// strictly increase: then they are canonical, negated or not.
inline bool read_literals(const char *&p, const char *end, std::vector<int> &lits,
                          bool &increasing) {
  assert(*end == '\n' || *end == '\0');
  constexpr size_t chunk = 256;
  int buffer[chunk];
  size_t n = 0;
  bool closed = false, in_order = true;
  uint32_t previous = 0;
  // The cursor and the order flag are locals kept in registers; the common
  // spelling gives the magnitude for the order test directly.
  const char *q = p;
  for (;;) {
    uint32_t m;
    bool negative;
    int lit;
    if (const char *after = number_parse_detail::short_signed_run(q, m, negative)) {
      q = after;
      lit = static_cast<int>(negative ? 0u - m : m);
    } else {
      // Through copies, so that the cursor and the literal of the common
      // path never have their address taken.
      const char *r = q;
      int other;
      if (!number_parse_detail::parse_other_int(r, end, other))
        break;
      q = r;
      lit = other;
      m = magnitude(lit);
    }
    if (m == 0) {
      closed = true;
      break;
    }
    in_order &= m > previous;
    previous = m;
    buffer[n++] = lit;
    if (n == chunk) {
      lits.insert(lits.end(), buffer, buffer + n);
      n = 0;
    }
  }
  lits.insert(lits.end(), buffer, buffer + n);
  p = q;
  increasing = in_order;
  return closed;
}
