// Decimal formatting of 32-bit integers without locale or stream state.
#pragma once

#include <cstdint>

// Writes v in decimal at dst and returns the end (at most 11 characters).
inline char *format_int(char *dst, int v) {
  uint32_t u = static_cast<uint32_t>(v);
  if (v < 0) {
    *dst++ = '-';
    u = 0u - u;
  }
  // Two digits per division, from a table of the pairs 00 .. 99.
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char tmp[10];
  int n = 10;
  while (u >= 100) {
    const uint32_t r = (u % 100) * 2;
    u /= 100;
    tmp[--n] = pairs[r + 1];
    tmp[--n] = pairs[r];
  }
  if (u >= 10) {
    tmp[--n] = pairs[u * 2 + 1];
    tmp[--n] = pairs[u * 2];
  } else {
    tmp[--n] = static_cast<char>('0' + u);
  }
  while (n < 10)
    *dst++ = tmp[n++];
  return dst;
}
