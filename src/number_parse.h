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

// Conversions for the numbers of a line followed by its line end ('\n' of
// the line reader, '\0' of a string), so that a digit run stops there by
// itself. The common spelling (at most one blank before the number, '-' or
// no sign, up to nine digits) is read without end checks; anything else goes
// to parse_int or parse_uint, kept out of line so that the common path
// inlines into the line loops.
inline bool parse_int_in_line(const char *&p, const char *end, int &value);
inline bool parse_uint_in_line(const char *&p, const char *end, uint32_t &value);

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

namespace number_parse_detail {

// The run of one to nine digits at q: its value in v and its end, or null.
inline const char *short_digit_run(const char *q, uint32_t &v) {
  unsigned d = digit_value(*q);
  if (d > 9)
    return nullptr;
  const char *const digits = q;
  v = d;
  while ((d = digit_value(*++q)) <= 9)
    v = v * 10 + d;
  return q - digits <= 9 ? q : nullptr;
}

__attribute__((noinline)) inline bool parse_other_int(const char *&p, const char *end,
                                                      int &value) {
  return parse_int(p, end, value);
}
__attribute__((noinline)) inline bool parse_other_uint(const char *&p, const char *end,
                                                       uint32_t &value) {
  return parse_uint(p, end, value);
}

} // namespace number_parse_detail

namespace number_parse_detail {

// The common spelling of a signed number at p (at most one blank, '-' or no
// sign, one to nine digits): its magnitude and sign, and its end, or null.
inline const char *short_signed_run(const char *p, uint32_t &magnitude, bool &negative) {
  const char *q = p + (*p == ' ');
  negative = *q == '-';
  return short_digit_run(q + negative, magnitude);
}

} // namespace number_parse_detail

inline bool parse_int_in_line(const char *&p, const char *end, int &value) {
  uint32_t v;
  bool negative;
  if (const char *after = number_parse_detail::short_signed_run(p, v, negative)) {
    value = static_cast<int>(negative ? 0u - v : v);
    p = after;
    return true;
  }
  return number_parse_detail::parse_other_int(p, end, value);
}

inline bool parse_uint_in_line(const char *&p, const char *end, uint32_t &value) {
  const char *q = p + (*p == ' ');
  uint32_t v;
  if (const char *after = number_parse_detail::short_digit_run(q, v)) {
    value = v;
    p = after;
    return true;
  }
  return number_parse_detail::parse_other_uint(p, end, value);
}
