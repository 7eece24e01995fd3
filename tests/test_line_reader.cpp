// The block line reader against std::getline: the same lines, a '\n' behind
// each of them, and the stream left at the first line not handed out.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_reader.h"

namespace {

std::vector<std::string> getline_lines(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> reader_lines(const std::string &text) {
  std::istringstream in(text);
  LineReader reader(in);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) {
    EXPECT_EQ(line.data()[line.size()], '\n');
    lines.emplace_back(line);
  }
  return lines;
}

// Lines far longer than the first buffer, lines across block boundaries,
// empty lines, carriage returns and a last line without its line end.
TEST(LineReader, SplitsLikeGetline) {
  const std::string long_line(700000, '7');
  std::string blocks;
  for (int i = 0; i < 40000; i++)
    blocks += std::to_string(i) + " -1 2 0 " + std::to_string(i / 2) + " 0\n";
  const std::vector<std::string> texts = {"",
                                          "\n",
                                          "\n\n",
                                          "1 0 0",
                                          "1 0 0\n",
                                          "1 0 0\r\n2 0 1 0\r\n",
                                          "a\n\nb\n",
                                          long_line,
                                          long_line + "\n" + long_line,
                                          "1 0 0\n" + long_line + "\nx",
                                          blocks,
                                          blocks + "7 0 1"};
  for (const std::string &text : texts)
    EXPECT_EQ(reader_lines(text), getline_lines(text)) << text.substr(0, 40);
}

TEST(LineReader, LeavesTheStreamAtTheNextLine) {
  std::string text;
  for (int i = 1; i <= 30000; i++)
    text += std::to_string(i) + " 0 0\n";
  text += "r UNSAT\n";
  std::istringstream in(text);
  {
    LineReader reader(in);
    std::string_view line;
    while (reader.peek() != 'r' && reader.next(line)) {
    }
  }
  std::string rest;
  ASSERT_TRUE(std::getline(in, rest));
  EXPECT_EQ(rest, "r UNSAT");
  EXPECT_FALSE(std::getline(in, rest));
}

TEST(LineReader, FailedStreamYieldsNothing) {
  std::istringstream in("1 0 0\n");
  in.setstate(std::ios::failbit);
  {
    LineReader reader(in);
    std::string_view line;
    EXPECT_FALSE(reader.next(line));
  }
  EXPECT_TRUE(in.fail());
}

} // namespace
