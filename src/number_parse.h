// Hand-written number conversion over a line buffer. Each conversion skips
// white space, reads one number and stops at the first character that does
// not belong to it. A missing number, a sign without digits, a value that
// does not fit into 32 bits, or (for unsigned numbers) a minus sign makes the
// conversion fail: the cursor stays where it was and the value is left alone.
// Nothing reads past `end`, nothing throws.
#pragma once

#include <cstdint>

inline bool is_blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
         c == '\f';
}

inline const char *skip_blanks(const char *p, const char *end) {
  while (p < end && is_blank_char(*p))
    p++;
  return p;
}

// Reads an unsigned 32-bit number.
inline bool parse_uint(const char *&p, const char *end, uint32_t &value) {
  const char *q = skip_blanks(p, end);
  if (q < end && *q == '+')
    q++;
  if (q == end || *q < '0' || *q > '9')
    return false;
  uint64_t v = 0;
  while (q < end && *q >= '0' && *q <= '9') {
    v = v * 10 + static_cast<uint64_t>(*q - '0');
    if (v > 0xffffffffull)
      return false;
    q++;
  }
  value = static_cast<uint32_t>(v);
  p = q;
  return true;
}

// Reads a signed 32-bit number other than -2147483648: no literal has that
// value, as its variable would be no int, and negating it is undefined.
inline bool parse_int(const char *&p, const char *end, int &value) {
  const char *q = skip_blanks(p, end);
  bool negative = false;
  if (q < end && (*q == '-' || *q == '+')) {
    negative = *q == '-';
    q++;
  }
  if (q == end || *q < '0' || *q > '9')
    return false;
  int64_t v = 0;
  while (q < end && *q >= '0' && *q <= '9') {
    v = v * 10 + (*q - '0');
    if (v > 2147483647ll)
      return false;
    q++;
  }
  value = static_cast<int>(negative ? -v : v);
  p = q;
  return true;
}
