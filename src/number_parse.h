// Hand-written number conversion over a line buffer. Each conversion skips
// white space, reads one number and stops at the first character that does
// not belong to it. A missing number, a sign without digits, a value that
// does not fit into 32 bits, or (for unsigned numbers) a minus sign makes the
// conversion fail: the cursor stays where it was and the value is left alone.
// Nothing reads past `end`, nothing throws.
#pragma once

#include <cstdint>

// ' ' and the control characters '\t' '\n' '\v' '\f' '\r' (9 .. 13).
inline bool is_blank_char(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

inline const char *skip_blanks(const char *p, const char *end) {
  while (p < end && is_blank_char(*p))
    p++;
  return p;
}

namespace number_parse_detail {

inline unsigned digit_value(char c) { return static_cast<unsigned char>(c - '0'); }

// Reads the digits at q, of which there is at least one, into `value`
// unless the number exceeds `limit`. Nine digits always fit into 32 bits, so
// the common short number needs no overflow check; longer ones (leading
// zeros included) continue in 64 bits with a check per digit.
inline bool read_digits(const char *&q, const char *end, uint64_t limit,
                        uint64_t &value) {
  const char *r = q;
  uint32_t v = digit_value(*r++);
  const char *fast_end = end - r > 8 ? r + 8 : end;
  unsigned d;
  while (r < fast_end && (d = digit_value(*r)) <= 9) {
    v = v * 10 + d;
    r++;
  }
  uint64_t w = v;
  if (r == fast_end)
    while (r < end && (d = digit_value(*r)) <= 9) {
      w = w * 10 + d;
      if (w > limit)
        return false;
      r++;
    }
  value = w;
  q = r;
  return true;
}

} // namespace number_parse_detail

// Reads an unsigned 32-bit number.
inline bool parse_uint(const char *&p, const char *end, uint32_t &value) {
  const char *q = skip_blanks(p, end);
  if (q < end && *q == '+')
    q++;
  if (q == end || number_parse_detail::digit_value(*q) > 9)
    return false;
  uint64_t v;
  if (!number_parse_detail::read_digits(q, end, 0xffffffffull, v))
    return false;
  value = static_cast<uint32_t>(v);
  p = q;
  return true;
}

// Reads a signed 32-bit number other than -2147483648: no literal has that
// value, as its variable would be no int, and negating it is undefined.
inline bool parse_int(const char *&p, const char *end, int &value);

// parse_int for long runs of numbers: while at least a sign and ten more
// characters follow, a number of up to nine digits needs no end check at
// all; anything else goes to parse_int. Numbers in a run are mostly
// separated by one blank, which is taken without a loop.
inline bool parse_int_in_run(const char *&p, const char *end, int &value) {
  using number_parse_detail::digit_value;
  const char *q = p;
  if (end - q < 12)
    return parse_int(p, end, value);
  q += *q == ' ';
  if (is_blank_char(*q)) {
    q = skip_blanks(q, end);
    if (end - q < 11)
      return parse_int(p, end, value);
  }
  const char sign = *q;
  q += sign == '-' || sign == '+';
  unsigned d = digit_value(*q);
  if (d > 9)
    return false;
  uint32_t v = d;
  const char *const stop = q + 9;
  while (++q < stop && (d = digit_value(*q)) <= 9)
    v = v * 10 + d;
  if (q == stop && digit_value(*q) <= 9)
    return parse_int(p, end, value); // ten digits or more
  value = static_cast<int>(sign == '-' ? 0u - v : v);
  p = q;
  return true;
}

inline bool parse_int(const char *&p, const char *end, int &value) {
  const char *q = skip_blanks(p, end);
  bool negative = false;
  if (q < end && (*q == '-' || *q == '+')) {
    negative = *q == '-';
    q++;
  }
  if (q == end || number_parse_detail::digit_value(*q) > 9)
    return false;
  uint64_t v;
  if (!number_parse_detail::read_digits(q, end, 2147483647ull, v))
    return false;
  value = static_cast<int>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  p = q;
  return true;
}
