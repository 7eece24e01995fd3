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
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  while (n)
    *dst++ = tmp[--n];
  return dst;
}
