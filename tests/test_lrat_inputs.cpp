// The clause lines of the LRAT pass's inputs read by two threads, each
// converting every other megabyte of the file: the clauses come out as one
// reader sees them, whatever line crosses the pieces' ends, and a line that
// is no clause line stops the feed where it stands in the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lrat_inputs.h"
#include "test_support.h"

namespace {

constexpr size_t kPiece = size_t(1) << 20;

// What a reader hands out: the clauses, and whether it ended at the end of
// the file (true) or at a line that is no clause line (false).
struct Read {
  std::vector<std::vector<int>> clauses;
  bool at_end = false;
};

Read read_feed(const std::string &path, bool split) {
  ClauseFeed feed;
  Read read;
  EXPECT_TRUE(feed.open(path));
  feed.start(split);
  for (;;) {
    const int *lits;
    size_t n;
    bool end;
    if (!feed.clause(lits, n, end))
      return read;
    if (end) {
      read.at_end = feed.ok();
      return read;
    }
    read.clauses.emplace_back(lits, lits + n);
  }
}

std::string clause_line(std::mt19937 &random, size_t length) {
  std::string line;
  for (size_t i = 0; i < length; i++) {
    const int lit = static_cast<int>(random() % 100000) + 1;
    line += (random() % 2 ? "-" : "") + std::to_string(lit) + " ";
  }
  return line + "0\n";
}

// Lines of random length with comments and empty lines among them, up to
// `bytes`.
std::string clause_lines(std::mt19937 &random, size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    const unsigned kind = random() % 50;
    if (kind == 0)
      text += "c a comment\n";
    else if (kind == 1)
      text += "\n";
    else
      text += clause_line(random, random() % 40);
  }
  return text;
}

struct Case {
  const char *name;
  std::string text;
};

std::vector<Case> cases() {
  std::mt19937 random(11);
  std::vector<Case> all;
  all.push_back({"short_lines", clause_lines(random, 3 * kPiece + 12345)});
  std::string no_newline = clause_lines(random, 2 * kPiece);
  no_newline += "1 2 3 0";
  all.push_back({"last_line_without_newline", no_newline});
  // A line that ends right in front of a piece's end, one that starts
  // there, and one that spans two whole pieces.
  std::string edges = clause_lines(random, kPiece - 1000);
  edges += std::string(kPiece - edges.size() - 4, ' ') + "7 0\n";
  edges += "8 9 0\n" + clause_line(random, 300000) + clause_lines(random, kPiece);
  all.push_back({"lines_at_the_pieces_ends", edges});
  std::string bad = clause_lines(random, 2 * kPiece + 5000);
  bad += "1 x 0\n" + clause_lines(random, kPiece);
  all.push_back({"bad_line_in_the_third_piece", bad});
  all.push_back({"one_piece", clause_lines(random, 5000)});
  return all;
}

class LratInputs : public test_support::ScratchDirTest {};

TEST_F(LratInputs, TwoThreadsReadWhatOneReads) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string file = path(std::string(c.name) + ".rup");
    std::ofstream(file, std::ios::binary) << c.text;
    const Read one = read_feed(file, false);
    const Read two = read_feed(file, true);
    EXPECT_EQ(one.at_end, two.at_end);
    ASSERT_EQ(one.clauses.size(), two.clauses.size());
    EXPECT_TRUE(one.clauses == two.clauses);
    EXPECT_GT(one.clauses.size(), 10u);
    const bool bad = std::string(c.name).find("bad") != std::string::npos;
    EXPECT_EQ(one.at_end, !bad);
  }
}

} // namespace
