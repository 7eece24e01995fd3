// The LRAT proof made from small hand-built .cnf, .rup and .grat files: the
// unit clauses of top-level literals, the copy of a clause with a repeated
// literal, the empty clause, and the deletions after the last uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lrat_writer.h"
#include "test_support.h"

namespace {

// Clauses 1..4 are all clauses over the variables 1 and 2. Lemma 5 is (1);
// the unit items make 1 and then 2 true (clause 3 is no unit clause: a unit
// lemma stands for it), and clause 4 is the final conflict.
const std::vector<int32_t> kProof = {6, 0, 3, 5, 1, 0, 2, 1, 5, 0, 1, 3, 0, 5, 4};

struct Case {
  const char *name;
  const char *cnf;
  bool deletions;
  const char *lrat;
};

const Case kCases[] = {
    {"plain", "p cnf 2 4\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n", false,
     "5 1 0 1 2 0\n"
     "6 2 0 5 3 0\n"
     "7 0 5 6 4 0\n"},
    {"deletions", "p cnf 2 4\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n", true,
     "5 1 0 1 2 0\n"
     "5 d 1 2 0\n"
     "6 2 0 5 3 0\n"
     "6 d 3 0\n"
     "7 0 5 6 4 0\n"},
    // Clause 3 with a repeated literal is used through a copy.
    {"repeated_literal", "p cnf 2 4\n1 2 0\n1 -2 0\n-1 2 2 0\n-1 -2 0\n", true,
     "5 1 0 1 2 0\n"
     "5 d 1 2 0\n"
     "6 -1 2 0 3 0\n"
     "7 2 0 5 6 0\n"
     "7 d 3 6 0\n"
     "8 0 5 7 4 0\n"},
};

class LratWriterTest : public test_support::ScratchDirTest {
protected:
  // Writes the three inputs (the .grat from kProof) and runs the writer.
  bool convert(const std::string &cnf, const std::string &rup, bool deletions,
               std::string &error, const std::vector<int32_t> &proof = kProof,
               bool binary = false) {
    test_support::write_file(path("p.cnf"), cnf);
    test_support::write_file(path("p.rup"), rup);
    std::string grat;
    for (auto it = proof.rbegin(); it != proof.rend(); ++it)
      for (int shift = 0; shift < 32; shift += 8)
        grat += static_cast<char>((static_cast<uint32_t>(*it) >> shift) & 0xff);
    test_support::write_file(path("p.grat"), grat);
    LRATWriter::Files files;
    files.cnf = path("p.cnf");
    files.rup = path("p.rup");
    files.grat = path("p.grat");
    files.lrat = path("p.lrat");
    files.deletions = deletions;
    files.binary = binary;
    LRATWriter writer(files);
    const bool ok = writer.write();
    error = writer.error;
    return ok;
  }
};

class LratWriter : public LratWriterTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LratWriter, WritesTheProof) {
  const Case &c = GetParam();
  std::string error;
  ASSERT_TRUE(convert(c.cnf, "1 0\n", c.deletions, error)) << error;
  EXPECT_EQ(test_support::slurp(path("p.lrat")), c.lrat);
  // Lemma 5 is named in a unit item: the .rup keeps it.
  EXPECT_EQ(test_support::slurp(path("p.rup")), "1 0\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LratWriter, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The .cnf and .rup as any DIMACS text may spell them give the same proof:
// comment and empty lines, other blanks, CR-LF, a last line without its
// line end, and lines longer than the reader's block (it reads them again
// once it holds more).
TEST_F(LratWriterTest, ReadsEverySpelling) {
  const std::string wide(3 << 20, ' ');
  const std::string formula = "1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0";
  const struct {
    const char *name;
    std::string cnf, rup;
  } rows[] = {
      {"no last line end", "p cnf 2 4\n" + formula, "1 0"},
      {"comments and empty lines",
       "c x\np cnf 2 4\n\nc y\n1 2 0\n\n \t\n1 -2 0\nc z\n-1 2 0\n-1 -2 0\nc",
       "c\n\n1 0\n"},
      {"blanks and CR-LF", "p cnf 2 4\r\n 1\t2  0 \r\n1 -2 0\r\n-1 2 0\r\n-1 -2 0\r\n",
       "\t1 0\r\n"},
      {"wide lines",
       "c" + wide + "\np cnf 2 4\n1" + wide + "2 0\n1 -2 0\n-1 2" + wide + "0\n-1 -2 0\n",
       wide + "1 " + wide + "0" + wide},
      // Digit runs of 1 to 10 digits.
      {"leading zeros",
       "p cnf 2 4\n01 0000002 0\n00000001 -000000002 0\n-0000000001 2 0\n-1 -2 00000000\n",
       "0000000001 000000000\n"},
  };
  for (const auto &row : rows) {
    std::string error;
    ASSERT_TRUE(convert(row.cnf, row.rup, false, error)) << row.name << ": " << error;
    EXPECT_EQ(test_support::slurp(path("p.lrat")), kCases[0].lrat) << row.name;
  }
}

// Clauses and proof lines longer than the blocks the reading and writing
// threads hand over: clause 1 holds the K variables, the unit clauses 2 ..
// K+1 falsify it at the top level, and the empty clause names all of them.
TEST_F(LratWriterTest, LongLinesPassTheBlocks) {
  const int K = (1 << 20) + 1000; // past the largest block, the formatter's
  std::string cnf = "p cnf " + std::to_string(K) + " " + std::to_string(K + 1) + "\n";
  std::vector<int32_t> proof = {6, 0, 1};
  for (int v = 1; v <= K; v++)
    cnf += std::to_string(v) + " ";
  cnf += "0\n";
  for (int v = 1; v <= K; v++) {
    cnf += "-" + std::to_string(v) + " 0\n";
    proof.push_back(v + 1);
  }
  proof.insert(proof.end(), {0, 5, 1});
  std::string text = std::to_string(K + 2) + " 0 ";
  std::string binary = "a";
  auto varint = [&binary](uint32_t u) {
    for (; u > 127; u >>= 7)
      binary += static_cast<char>((u & 127) | 128);
    binary += static_cast<char>(u);
  };
  varint(2 * static_cast<uint32_t>(K + 2));
  binary += '\0';
  for (int id = 2; id <= K + 1; id++) {
    text += std::to_string(id) + " ";
    varint(2 * static_cast<uint32_t>(id));
  }
  text += "1 0\n";
  varint(2);
  binary += '\0';
  for (bool as_binary : {false, true}) {
    std::string error;
    ASSERT_TRUE(convert(cnf, "", false, error, proof, as_binary)) << error;
    EXPECT_EQ(test_support::slurp(path("p.lrat")), as_binary ? binary : text);
  }
}

// A clause line that is not exactly numbers ending with 0 is refused.
TEST_F(LratWriterTest, RefusesBadClauseLines) {
  const std::string cnf = kCases[0].cnf;
  const struct {
    std::string cnf, rup;
  } rows[] = {
      {cnf, "1"},
      {cnf, "1\n0\n"},
      {cnf, "1 x 0\n"},
      {cnf, "1 0 2\n"},
      {cnf, "1- 0\n"},
      {cnf, "- 1 0\n"},
      {cnf, "1,0\n"},
      {cnf, "3000000000 0\n"},
      {cnf, "2147483648 0\n"},
      {cnf, "00000000001 0\n"},
      {cnf, "1: 0\n"},
      {cnf, "1/ 0\n"},
      {cnf, "1\xfa 0\n"},
      {cnf, "12345678\xff 0\n"},
      {"p cnf 2 4\n1 2 0\n1 -2\n-1 2 0\n-1 -2 0\n", "1 0\n"},
      {"p cnf 2 4\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0 c\n", "1 0\n"},
  };
  for (const auto &row : rows) {
    std::string error;
    EXPECT_FALSE(convert(row.cnf, row.rup, false, error)) << row.rup;
    EXPECT_NE(error.find("not a clause line"), std::string::npos) << error;
  }
}

// A proof that names a lemma the .rup does not hold is refused.
TEST_F(LratWriterTest, RefusesMissingLemma) {
  std::string error;
  EXPECT_FALSE(convert(kCases[0].cnf, "", false, error));
  EXPECT_NE(error.find("lemma 1 missing"), std::string::npos) << error;
}

} // namespace
