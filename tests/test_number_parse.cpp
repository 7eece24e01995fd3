// The in-place number conversions: where they stop, what they refuse, and
// that they never look at a byte past the end they are given.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "number_parse.h"

namespace {

struct NumberCase {
  const char *text;
  bool int_ok;
  int int_value;
  bool uint_ok;
  uint32_t uint_value;
  size_t stop; // cursor position after a successful conversion
};

const NumberCase cases[] = {
    {"0", true, 0, true, 0, 1},
    {"  \t\r\n\v\f17 ", true, 17, true, 17, 9},
    {"-5x", true, -5, false, 0, 2},
    {"+7", true, 7, true, 7, 2},
    {"123456789", true, 123456789, true, 123456789, 9},
    {"1234567890", true, 1234567890, true, 1234567890, 10},
    {"2147483647", true, 2147483647, true, 2147483647u, 10},
    {"2147483648", false, 0, true, 2147483648u, 10},
    // No literal is -2147483648: its negation and magnitude are no int.
    {"-2147483648", false, 0, false, 0, 0},
    {"-2147483649", false, 0, false, 0, 0},
    {"4294967295", false, 0, true, 4294967295u, 10},
    {"4294967296", false, 0, false, 0, 0},
    {"99999999999", false, 0, false, 0, 0},
    // Leading zeros do not count towards the limit.
    {"000000000000042 1", true, 42, true, 42, 15},
    {"-00000000002147483648", false, 0, false, 0, 0},
    {"", false, 0, false, 0, 0},
    {"   ", false, 0, false, 0, 0},
    {"-", false, 0, false, 0, 0},
    {"+", false, 0, false, 0, 0},
    {"- 1", false, 0, false, 0, 0},
    {"+-1", false, 0, false, 0, 0},
    {"x1", false, 0, false, 0, 0},
};

TEST(NumberParse, ConversionsAndFailures) {
  for (const NumberCase &c : cases) {
    const std::string s = c.text;
    const char *p = s.data(), *end = p + s.size();
    int v = 99;
    EXPECT_EQ(parse_int(p, end, v), c.int_ok) << c.text;
    EXPECT_EQ(v, c.int_ok ? c.int_value : 99) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - s.data()), c.int_ok ? c.stop : 0) << c.text;
    p = s.data();
    uint32_t u = 99;
    EXPECT_EQ(parse_uint(p, end, u), c.uint_ok) << c.text;
    EXPECT_EQ(u, c.uint_ok ? c.uint_value : 99u) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - s.data()), c.uint_ok ? c.stop : 0) << c.text;
  }
}

// The variants for lines agree with parse_int and parse_uint on lines that
// end in a string's '\0', with blanks and numbers behind the number and
// without.
TEST(NumberParse, LineVariantsAgree) {
  for (const NumberCase &c : cases)
    for (const std::string &tail :
         {std::string(), std::string(12, ' '), std::string(" 7 8 9 10 11 12")}) {
      const std::string s = std::string(c.text) + tail;
      const char *p = s.data(), *q = s.data(), *end = p + s.size();
      int v = 99, w = 99;
      EXPECT_EQ(parse_int_in_line(p, end, v), parse_int(q, end, w)) << s;
      EXPECT_EQ(v, w) << s;
      EXPECT_EQ(p, q) << s;
      p = q = s.data();
      uint32_t a = 99, b = 99;
      EXPECT_EQ(parse_uint_in_line(p, end, a), parse_uint(q, end, b)) << s;
      EXPECT_EQ(a, b) << s;
      EXPECT_EQ(p, q) << s;
    }
}

// Every prefix of a number converts as if the line ended there: digits just
// past the end must not be read.
TEST(NumberParse, StopsAtTheEnd) {
  const char text[] = "-0004294967295123";
  char buffer[sizeof text + 8];
  std::memset(buffer, '9', sizeof buffer);
  std::memcpy(buffer, text, sizeof text - 1);
  for (size_t n = 0; n < sizeof text; n++) {
    const std::string prefix(text, n);
    const char *p = prefix.data(), *q = buffer;
    int a = 0, b = 0;
    bool ok = parse_int(p, prefix.data() + n, a);
    EXPECT_EQ(parse_int(q, buffer + n, b), ok) << prefix;
    EXPECT_EQ(a, b) << prefix;
    EXPECT_EQ(q - buffer, p - prefix.data()) << prefix;
    // The line variant stops at the line end behind the prefix.
    const std::string line = prefix + "\n999";
    q = line.data();
    EXPECT_EQ(parse_int_in_line(q, line.data() + n, b), ok) << prefix;
    EXPECT_EQ(a, b) << prefix;
    EXPECT_EQ(q - line.data(), p - prefix.data()) << prefix;
    p = prefix.data() + (n > 0); // without the sign
    q = buffer + (n > 0);
    uint32_t ua = 0, ub = 0;
    ok = parse_uint(p, prefix.data() + n, ua);
    EXPECT_EQ(parse_uint(q, buffer + n, ub), ok) << prefix;
    EXPECT_EQ(ua, ub) << prefix;
  }
}

} // namespace
