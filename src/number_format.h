// Decimal formatting of 32-bit integers without locale or stream state.
#pragma once

#include <cstdint>
#include <cstring>

inline unsigned decimal_length(uint32_t u) {
  unsigned n = 1;
  for (;;) {
    if (u < 10)
      return n;
    if (u < 100)
      return n + 1;
    if (u < 1000)
      return n + 2;
    if (u < 10000)
      return n + 3;
    u /= 10000;
    n += 4;
  }
}

// The numbers 0 .. 999 as text, four bytes each (the digits, then zeros),
// and their lengths: most literals of a proof are that small, and a copy
// of four bytes takes no branch on the length.
struct SmallNumberTable {
  char text[1000][4];
  unsigned char length[1000];
  constexpr SmallNumberTable() : text(), length() {
    for (unsigned u = 0; u < 1000; u++) {
      const unsigned n = u < 10 ? 1 : u < 100 ? 2 : 3;
      unsigned rest = u;
      for (unsigned i = n; i-- > 0; rest /= 10)
        text[u][i] = static_cast<char>('0' + rest % 10);
      length[u] = static_cast<unsigned char>(n);
    }
  }
};
inline constexpr SmallNumberTable small_numbers{};

// Writes v in decimal at dst and returns the end (at most 11 characters; a
// number below 1000 always stores four bytes, up to three of them past its
// end, which stays within those 11). The length is known first, so the
// digits go straight to their places, two per division, from a table of the
// pairs 00 .. 99.
inline char *format_int(char *dst, int v) {
  // The sign without a branch: the signs of literals follow no pattern a
  // branch predictor could learn. The '-' is stored always and overwritten
  // by the first digit of a positive number.
  const bool negative = v < 0;
  const uint32_t u0 = static_cast<uint32_t>(v);
  uint32_t u = negative ? 0u - u0 : u0;
  *dst = '-';
  dst += negative;
  if (u < 1000) {
    std::memcpy(dst, small_numbers.text[u], 4);
    return dst + small_numbers.length[u];
  }
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char *const end = dst + decimal_length(u);
  char *q = end;
  while (u >= 100) {
    const uint32_t r = (u % 100) * 2;
    u /= 100;
    *--q = pairs[r + 1];
    *--q = pairs[r];
  }
  if (u >= 10) {
    *--q = pairs[u * 2 + 1];
    *--q = pairs[u * 2];
  } else {
    *--q = static_cast<char>('0' + u);
  }
  return end;
}
