// Proof header and prefix, both passes over the proof body, the QDIMACS
// reader, core extraction and the .cnf assembly.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "proof_translator.h"
#include "test_support.h"

namespace {

using test_support::CoutCapture;
using test_support::slurp;

using Ids = std::vector<uint32_t>;
using Lits = std::vector<int>;
using Parents = std::map<uint32_t, Ids>;

Parents sorted(const ParentMap &m) { return Parents(m.begin(), m.end()); }

// The 48-byte problem line of a certificate or an assembled formula.
std::string padded_problem_line(int variables, int clauses) {
  std::string s = "p cnf " + std::to_string(variables) + " " + std::to_string(clauses);
  s.resize(47, ' ');
  return s + "\n";
}

class Readers : public test_support::ScratchDirTest {
protected:
  std::string write(const std::string &name, const std::string &content) {
    const std::string file = path(name);
    test_support::write_file(file, content);
    return file;
  }
  std::unique_ptr<ProofTranslator> make(const std::string &formula = "",
                                        bool extract_core = false) {
    return std::make_unique<ProofTranslator>(dir + "/proof", formula, 0, extract_core,
                                             false);
  }
};

/*------------------------------------------------------------------------*/
// Header and prefix.

TEST_F(Readers, QrpHeaderAndPrefix) {
  const std::string head = "c x\np qrp 3 2\ne 1 2 0\na 3 0\n";
  std::istringstream in(head + "1 1 0 0\n");
  auto t = make();
  EXPECT_TRUE(t->skip_comments(in));
  EXPECT_EQ(t->read_prefix(in), std::streampos(head.size()));
  EXPECT_EQ(t->max_var, 3);
  ASSERT_EQ(t->var_data.size(), 3u);
  for (int v : {1, 2}) {
    EXPECT_EQ(t->var_data[v].depth, 1u);
    EXPECT_FALSE(t->var_data[v].universal);
  }
  EXPECT_EQ(t->var_data[3].depth, 2u);
  EXPECT_TRUE(t->var_data[3].universal);
  EXPECT_TRUE(t->prefix_lines.empty()); // cores not asked for
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "1 1 0 0");
}

struct PrefixCase {
  const char *text;
  std::map<int, std::pair<unsigned, bool>> vars; // depth, universal
  int max_var;
  std::vector<std::pair<bool, Lits>> blocks; // proof_prefix: universal, variables
};

TEST_F(Readers, PrefixBlocksAndVariables) {
  const PrefixCase cases[] = {
      {"e 1 0\ne 2 0\na 3 0\ne 4 0\n",
       {{1, {1, false}}, {2, {1, false}}, {3, {2, true}}, {4, {3, false}}},
       4,
       {{false, {1, 2}}, {true, {3}}, {false, {4}}}},
      // An empty block still counts for the depth, not as a block.
      {"a 0\ne 2 0\n", {{2, {2, false}}}, 2, {{false, {2}}}},
      {"a 1 0\ne 0\na 2 0\n", {{1, {1, true}}, {2, {3, true}}}, 2, {{true, {1, 2}}}},
      {"e\t9 2 0\n", {{9, {1, false}}, {2, {1, false}}}, 9, {{false, {9, 2}}}},
      {"a 4 0 \ne 1 0 ",
       {{4, {1, true}}, {1, {2, false}}},
       4, // no final line end
       {{true, {4}}, {false, {1}}}},
  };
  for (const PrefixCase &c : cases) {
    std::istringstream in(c.text);
    auto t = make();
    EXPECT_FALSE(t->skip_comments(in)) << c.text;
    std::streampos body = t->read_prefix(in);
    EXPECT_EQ(body, std::streampos(std::string(c.text).size())) << c.text;
    EXPECT_EQ(t->max_var, c.max_var) << c.text;
    ASSERT_EQ(t->var_data.size(), c.vars.size()) << c.text;
    for (const auto &v : c.vars) {
      EXPECT_EQ(t->var_data[v.first].depth, v.second.first) << c.text << v.first;
      EXPECT_EQ(t->var_data[v.first].universal, v.second.second) << c.text << v.first;
    }
    std::vector<std::pair<bool, Lits>> blocks;
    for (const QuantifierBlock &b : t->proof_prefix)
      blocks.push_back({b.universal, b.variables});
    EXPECT_EQ(blocks, c.blocks) << c.text;
  }
}

// A prefix line that is not fully understood ends the reading with the
// line shown; the position is -1.
TEST_F(Readers, MalformedPrefixLines) {
  const std::pair<const char *, const char *> cases[] = {
      {"e 5 6\n", "quantifier line without its closing 0"},
      {"e 7 x 8 0\n",
       "expected a variable or the closing 0 of the quantifier line, found \"x\""},
      {"e -7 0\n",
       "expected a variable or the closing 0 of the quantifier line, found \"-7\""},
      {"e 3 99999999999 4 0\n", "variable out of range: \"99999999999\""},
      {"e 3 2147483648 0\n", "variable out of range: \"2147483648\""},
      {"e 9 2 0 5\n", "text after the closing 0 of the quantifier line: \"5\""},
      {"e1 0\n", "expected a quantifier letter and a blank, found \"e1\""},
      {"e 1 0\na 1 0\n", "variable 1 quantified a second time"},
      {"e 1 2 0\ne 2 0\n", "variable 2 quantified a second time"},
  };
  for (const auto &c : cases) {
    for (bool qrp : {true, false}) {
      const std::string text = std::string(qrp ? "p qrp 9 1\n" : "") + c.first;
      std::istringstream in(text);
      auto t = make();
      CoutCapture out;
      EXPECT_EQ(t->qrp_format = t->skip_comments(in), qrp);
      EXPECT_EQ(t->read_prefix(in), std::streampos(-1)) << text;
      const std::string shown = text.substr(text.rfind('\n', text.size() - 2) + 1);
      EXPECT_EQ(out.str(),
                std::string(qrp ? "QRP" : "Zorv-proof") + " syntax error: " + c.second +
                    " (offending line " +
                    std::to_string(std::count(text.begin(), text.end(), '\n')) +
                    " shown below)\n" + (qrp || shown != text ? shown : text))
          << text;
    }
  }
}

TEST_F(Readers, ZorvStartConsumesNothing) {
  std::istringstream in("a 1 0\n1 0 1 0 0\n");
  auto t = make();
  EXPECT_FALSE(t->skip_comments(in));
  EXPECT_EQ(in.peek(), 'a');
  EXPECT_EQ(t->read_prefix(in), std::streampos(6));
}

TEST_F(Readers, CommentAfterHeaderEndsThePrefix) {
  const std::string head = "p qrp 1 1\n";
  std::istringstream in(head + "c late\ne 1 0\n");
  auto t = make();
  EXPECT_TRUE(t->skip_comments(in));
  EXPECT_EQ(t->read_prefix(in), std::streampos(head.size()));
  EXPECT_TRUE(t->var_data.empty());
  EXPECT_EQ(t->max_var, 0);
}

TEST_F(Readers, PrefixLinesKeptForCores) {
  std::istringstream in("p qrp 2 1\ne 1 0 \na 2 0\n1 0 0\n");
  auto t = make("", true);
  t->skip_comments(in);
  t->read_prefix(in);
  // The header leads the kept lines: a core file must read as a QRP trace.
  EXPECT_EQ(t->prefix_lines, (std::vector<std::string>{"p qrp 2 1", "e 1 0 ", "a 2 0"}));
}

TEST_F(Readers, ResultLine) {
  const std::pair<const char *, bool> cases[] = {
      {"r SAT", true},   {"r sat", true},   {"R Sat", true},    {"r UNSAT", false},
      {"r sat ", false}, {" r sat", false}, {"r sat\r", false}, {"", false},
  };
  auto t = make();
  for (const auto &c : cases) {
    std::string line = c.first;
    EXPECT_EQ(t->is_SAT_proof(line), c.second) << c.first;
  }
  std::string line = "r SAT";
  t->is_SAT_proof(line);
  EXPECT_EQ(line, "r sat");
}

/*------------------------------------------------------------------------*/
// First pass.

struct DagCase {
  const char *body;
  uint32_t result;
  Parents parents;
  const char *next_line; // where the stream stands afterwards; null: at end
  const char *message;
};

TEST_F(Readers, QrpFirstPass) {
  const DagCase cases[] = {
      {"1 -1 0 0\n2 1 0 0\n3 0 1 2 0\nr UNSAT\n",
       3,
       {{1, {}}, {2, {}}, {3, {1, 2}}},
       "r UNSAT",
       ""},
      {"7 0 0\n8 1 0 7 0\n9 0 8 7 0\nr UNSAT\n",
       9,
       {{7, {}}, {8, {7}}, {9, {8, 7}}},
       "r UNSAT",
       ""},
      {"1 1 0 0\n2 -1 0 0\n3 1 0 1 0\n3 0 1 2 0\nR SAT\n",
       0, // repeated id
       {{1, {}}, {2, {}}, {3, {1, 2}}},
       "R SAT",
       "QRP syntax error: line id used twice (offending line 4 shown below)\n"
       "3 0 1 2 0\n"},
      {"4 0", 4, {{4, {}}}, nullptr, ""}, // an empty list needs no blank
      {"1 -1 0 0\r\n2 1 0 0\r\n3 0 1 2 0\r\nr UNSAT\r\n",
       3,
       {{1, {}}, {2, {}}, {3, {1, 2}}},
       "r UNSAT\r",
       ""},
      {"1 1 0 0\n2 0 1 99999999999 1 0\nr UNSAT\n",
       0, // a parent beyond 32 bits
       {{1, {}}, {2, {}}},
       "r UNSAT",
       "QRP syntax error: expected a parent id (offending line 2 shown below)\n"
       "2 0 1 99999999999 1 0\n"},
      {"1 1 0 0\n5 1 -2 0\n6 0 0\nr UNSAT\n",
       0,
       {{1, {}}, {5, {}}},
       "6 0 0",
       "QRP syntax error: expected a 0 token (offending line 2 shown below)\n"
       "5 1 -2 0\n"},
      {"1 1 0 0\nr UNSAT\n",
       0,
       {{1, {}}},
       "r UNSAT",
       "Error: no empty constraint found\n"},
      // A blank line is no proof line.
      {"1 0 0\n\nr UNSAT\n", 1, {{1, {}}}, "r UNSAT", ""},
      // A line must open with its id and a number: a missing, zero, negative
      // or too large id, an id alone and a cut-off literal are syntax errors.
      {"1 0 0\nx 1 0 0\n",
       0,
       {{1, {}}},
       nullptr,
       "QRP syntax error: expected a proof line id (offending line 2 shown below)\n"
       "x 1 0 0\n"},
      {"0 0 0\n",
       0,
       {},
       nullptr,
       "QRP syntax error: expected a proof line id (offending line 1 shown below)\n"
       "0 0 0\n"},
      {"-2 1 0 0\n",
       0,
       {},
       nullptr,
       "QRP syntax error: expected a proof line id (offending line 1 shown below)\n"
       "-2 1 0 0\n"},
      {"4294967296 0 0\n",
       0,
       {},
       nullptr,
       "QRP syntax error: expected a proof line id (offending line 1 shown below)\n"
       "4294967296 0 0\n"},
      {"1 0 0\n2",
       0,
       {{1, {}}, {2, {}}},
       nullptr,
       "QRP syntax error: expected a 0 token (offending line 2 shown below)\n2\n"},
      {"1 0 0\n2 -",
       0,
       {{1, {}}, {2, {}}},
       nullptr,
       "QRP syntax error: expected a 0 token (offending line 2 shown below)\n2 -\n"},
      {"2 99999999999 0 1 0\n",
       0,
       {{2, {}}},
       nullptr,
       "QRP syntax error: expected a literal (offending line 1 shown below)\n"
       "2 99999999999 0 1 0\n"},
      // No result line: the pass ends at the end of the stream.
      {"1 -1 0 0\n2 1 0 0\n3 0 1 2 0\n", 3, {{1, {}}, {2, {}}, {3, {1, 2}}}, nullptr, ""},
      {"1 -1 0 0\n2 0 1 0", 2, {{1, {}}, {2, {1}}}, nullptr, ""},
      {"", 0, {}, nullptr, "Error: no empty constraint found\n"},
      // Every token is a number: "x" is no literal, and "+0" is neither a
      // literal nor the 0 that closes the list.
      {"5 1 x 0 3 0\n6 1 +0 4 0 7 0\n8 0 6 5 0\n",
       0,
       {{5, {}}},
       "6 1 +0 4 0 7 0",
       "QRP syntax error: expected a literal (offending line 1 shown below)\n"
       "5 1 x 0 3 0\n"},
      {"6 1 +0 4 0 7 0\n8 0 6 5 0\n",
       0,
       {{6, {}}},
       "8 0 6 5 0",
       "QRP syntax error: expected a literal (offending line 1 shown below)\n"
       "6 1 +0 4 0 7 0\n"},
      {"5 1 +3 007 -2 0 3 0\n8 0 5 0\n", 8, {{5, {3}}, {8, {5}}}, nullptr, ""},
      {"5 10 20 0 4 0\n6 -1 0 5 0\n7 0 6 0\n",
       7,
       {{5, {4}}, {6, {5}}, {7, {6}}},
       nullptr,
       ""},
  };
  // Without a formula the literals are scanned as well; the split of every
  // line must not change.
  for (bool with_formula : {false, true})
    for (const DagCase &c : cases) {
      std::istringstream in(c.body);
      auto t = make(with_formula ? dir + "/formula" : "");
      ParentMap parents;
      CoutCapture out;
      EXPECT_EQ(t->parse_DAG_structure_QRP(in, parents), c.result) << c.body;
      EXPECT_EQ(sorted(parents), c.parents) << c.body;
      EXPECT_EQ(out.str(), c.message) << c.body;
      std::string line;
      if (c.next_line) {
        ASSERT_TRUE(std::getline(in, line)) << c.body;
        EXPECT_EQ(line, c.next_line) << c.body;
      } else
        EXPECT_FALSE(std::getline(in, line)) << c.body;
    }
}

// Literals full of the digit 0 (10, -100, 1000, 01) before the closing 0,
// which falls at every offset of an 8-byte word in turn: a 0 with a
// neighbour other than a blank is never taken for it.
TEST_F(Readers, QrpFirstPassFindsTheClosingZeroAtEveryOffset) {
  const char *fillers[] = {"10", "-100", "1000", "01", "20", "-3"};
  std::string literals;
  for (int n = 1; n <= 40; n++) {
    literals += std::string(" ") + fillers[n % 6];
    const std::string body = "5" + literals + " 0 3 0\n6 0 5 0\nr UNSAT\n";
    std::istringstream in(body);
    auto t = make(dir + "/formula");
    ParentMap parents;
    CoutCapture out;
    EXPECT_EQ(t->parse_DAG_structure_QRP(in, parents), 6u) << body;
    EXPECT_EQ(sorted(parents), (Parents{{5, {3}}, {6, {5}}})) << body;
    EXPECT_EQ(out.str(), "") << body;
  }
}

// The first pass takes the usual spelling sixteen bytes at a time and
// leaves the rest to a token-by-token scan; without a formula every line
// takes the token-by-token scan (it raises max_var). On random lines of
// literals, odd tokens and faults at every offset both must agree: the same
// result, parents and message.
TEST_F(Readers, QrpFirstPassFastScanAgreesWithTokenScan) {
  const char *tokens[] = {"1",          "-2",         "10",          "-100", "999999999",
                          "-999999999", "7",          "-30",         "45",   "1000000000",
                          "2147483647", "2147483648", "-2147483648", "01",   "+5",
                          "-0",         "00",         "x",           "1x",   "--1",
                          "-",          "0"};
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; round++) {
    std::string line = "5";
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; k++) {
      const unsigned pick = rng() % 100;
      const char *token = pick < 90 ? tokens[pick % 7] : tokens[7 + rng() % 15];
      line += rng() % 20 ? " " : (rng() % 2 ? "  " : "\t");
      line += token;
    }
    line += rng() % 10 ? " 0 3 0" : " 0 3 0 4";
    const std::string body = "3 -1 0 0\n" + line + "\n6 0 5 0\nr UNSAT\n";
    std::string message[2];
    uint32_t result[2];
    Parents parents[2];
    for (int with_formula = 0; with_formula < 2; with_formula++) {
      std::istringstream in(body);
      auto t = make(with_formula ? dir + "/formula" : "");
      ParentMap map;
      CoutCapture out;
      result[with_formula] = t->parse_DAG_structure_QRP(in, map);
      parents[with_formula] = sorted(map);
      message[with_formula] = out.str();
    }
    ASSERT_EQ(result[0], result[1]) << line;
    ASSERT_EQ(parents[0], parents[1]) << line;
    ASSERT_EQ(message[0], message[1]) << line;
  }
}

TEST_F(Readers, QrpFirstPassOnFailedStream) {
  std::istringstream in("1 0 0\n");
  in.setstate(std::ios::failbit);
  auto t = make();
  ParentMap parents;
  CoutCapture out;
  EXPECT_EQ(t->parse_DAG_structure_QRP(in, parents), 0u);
  EXPECT_TRUE(parents.empty());
}

struct ZorvCase {
  const char *body;
  Ids result;
  bool sat_proof;
  Parents parents;
  const char *message;
};

TEST_F(Readers, ZorvFirstPass) {
  const ZorvCase cases[] = {
      {"1 0 -1 0 0\n2 0 1 0 0\n3 0 0 1 2 0\n",
       {3},
       false,
       {{1, {}}, {2, {}}, {3, {1, 2}}},
       ""},
      {"1 0 -1 0 0\n2 0 1 0 0\n3 1 0 1 2 0\n",
       {3},
       true,
       {{1, {}}, {2, {}}, {3, {1, 2}}},
       ""},
      {"7 0 0 0\n8 0 1 0 7 0\n9 0 0 8 0\n",
       {7, 9},
       false,
       {{7, {}}, {8, {7}}, {9, {8}}},
       ""},
      {"1 1 0 0\n2 0 0 1 0\n", {1, 2}, false, {{1, {}}, {2, {1}}}, ""},
      {"1 0 0 0\n\n", {1}, false, {{1, {}}}, ""}, // a blank line is no proof line
      {"1 0 0 0\n1 0 1 0 0\n",
       {},
       true,
       {{1, {}}},
       "Zorv-proof syntax error: line id used twice (offending line 2 shown below)\n"
       "1 0 1 0 0\n"},
      {"1 0 0 0\n3 0\n",
       {},
       true,
       {{1, {}}, {3, {}}},
       "Zorv-proof syntax error: expected a 0 token (offending line 2 shown below)\n"
       "3 0\n"},
      {"1 0 1 0 0\n", {}, false, {{1, {}}}, "Error: no empty constraint found\n"},
      // The error leaves sat_proof alone (set beforehand below).
      {"1 1 0 0\n2 0 1 -2 0\n3 0 0 0\n",
       {},
       true,
       {{1, {}}, {2, {}}},
       "Zorv-proof syntax error: expected a 0 token (offending line 2 shown below)\n"
       "2 0 1 -2 0\n"},
  };
  for (bool with_formula : {false, true})
    for (const ZorvCase &c : cases) {
      std::istringstream in(c.body);
      auto t = make(with_formula ? dir + "/formula" : "");
      t->qrp_format = false;
      t->sat_proof = true;
      ParentMap parents;
      CoutCapture out;
      EXPECT_EQ(t->parse_DAG_structure_Zorv(in, parents), c.result) << c.body;
      EXPECT_EQ(t->sat_proof, c.sat_proof) << c.body;
      EXPECT_EQ(sorted(parents), c.parents) << c.body;
      EXPECT_EQ(out.str(), c.message) << c.body;
    }
}

TEST_F(Readers, FirstPassRaisesMaxVarOnlyWithoutFormula) {
  // Parent ids are no variables; the literal after a 0 is no literal.
  const std::string qrp = "1 -9 3 0 0\n2 4 0 1 0\n30 0 2 1 0\nr UNSAT\n";
  const std::string zorv = "1 0 -9 3 0 0\n2 1 4 0 1 0\n30 0 0 2 1 0\n";
  for (bool with_formula : {false, true}) {
    auto t = make(with_formula ? dir + "/formula" : "");
    t->max_var = 2;
    ParentMap parents;
    std::istringstream q(qrp);
    EXPECT_EQ(t->parse_DAG_structure_QRP(q, parents), 30u);
    EXPECT_EQ(t->max_var, with_formula ? 2 : 9);

    auto z = make(with_formula ? dir + "/formula" : "");
    z->qrp_format = false;
    z->max_var = 10;
    std::istringstream zs(zorv + "31 0 -12 0 0\n");
    ParentMap zorv_parents;
    EXPECT_EQ(z->parse_DAG_structure_Zorv(zs, zorv_parents), Ids{30});
    EXPECT_EQ(z->max_var, with_formula ? 10 : 12);
  }
}

/*------------------------------------------------------------------------*/
// Second pass.

struct LineCase {
  bool qrp, sat_proof;
  const char *line;
  uint32_t id;
  Lits lits;
  uint32_t first;
  Ids more;
  bool is_term;
};

TEST_F(Readers, ReadProofLine) {
  const LineCase cases[] = {
      {false, false, "4 1 2 -3 0 2 3 0", 4, {2, -3}, 2, {3}, true},
      {false, true, "5 0 1 0 0", 5, {1}, 0, {}, false},
      {false, false, "6 0 0 1 2 3 4 0", 6, {}, 1, {2, 3, 4}, false},
      {true, true, "3 1 -2 0 1 2 0", 3, {1, -2}, 1, {2}, true},
      {true, false, "9 0 7 8 0", 9, {}, 7, {8}, false},
      {true, false, "8 -5 0 0", 8, {-5}, 0, {}, false},
      {true, false, "6\t-1  2 0\t5 0\r", 6, {-1, 2}, 5, {}, false},
      {true, false, "7 1 -1 0 3", 7, {1, -1}, 3, {}, false}, // no closing 0
      {true, false, "r UNSAT", 0, {}, 0, {}, false},
      {true, true, "", 0, {}, 0, {}, true},
      // The first pass refuses a line with a token that is no number (or a
      // number beyond 32 bits) and a line with more after its parents' 0;
      // the second pass, which meets only lines the first pass took, stops
      // at such a token and never reads past the line.
      {true, false, "2 1 4294967296 0 1 0", 2, {1}, 0, {}, false},
      {false, false, "5 0 2 -3^ 0 2 0", 5, {2, -3}, 0, {}, false},
      {true, false, "7 1 0\t3 0 5 0", 7, {1}, 3, {}, false},
  };
  for (const LineCase &c : cases) {
    auto t = make();
    t->qrp_format = c.qrp;
    t->sat_proof = c.sat_proof;
    t->clauses[c.id] = {99}; // replaced, not appended to
    uint32_t first = 77;
    Ids more;
    bool is_term = !c.is_term;
    EXPECT_EQ(t->read_proof_line(c.line, first, more, is_term), c.id) << c.line;
    EXPECT_EQ(t->clauses[c.id], c.lits) << c.line;
    EXPECT_EQ(first, c.first) << c.line;
    EXPECT_EQ(more, c.more) << c.line;
    EXPECT_EQ(is_term, c.is_term) << c.line;
  }
}

TEST_F(Readers, ReadProofLineWithLongLiteralList) {
  for (int n : {255, 256, 257, 600}) {
    Lits lits;
    std::string line = "12";
    for (int i = 1; i <= n; i++) {
      lits.push_back(i % 2 ? i : -i);
      line += " " + std::to_string(lits.back());
    }
    line += " 0 3 4 0";
    auto t = make();
    uint32_t first = 0;
    Ids more;
    bool is_term;
    EXPECT_EQ(t->read_proof_line(line, first, more, is_term), 12u);
    EXPECT_EQ(t->clauses[12], lits) << n;
    EXPECT_EQ(first, 3u) << n;
    EXPECT_EQ(more, Ids{4}) << n;
  }
}

/*------------------------------------------------------------------------*/
// Real traces: both passes against a plain token reader.

struct RefLine {
  uint32_t id = 0;
  int type = 0;
  Lits lits;
  Ids parents;
};

// Reads a body line token by token with stream extraction.
RefLine reference_line(const std::string &line, bool zorv) {
  RefLine r;
  std::istringstream s(line);
  s >> r.id;
  if (zorv)
    s >> r.type;
  int lit;
  while (s >> lit && lit)
    r.lits.push_back(lit);
  uint32_t p;
  while (s >> p && p)
    r.parents.push_back(p);
  return r;
}

struct TraceCase {
  const char *name;
  bool zorv;
  Ids empties;
  bool sat;
};

TEST_F(Readers, RealTracesBothPasses) {
  const TraceCase cases[] = {
      {"kbkf_t2_T.qrp", false, {31}, false},
      {"paritytrue_n4_T.qrp", false, {59}, true},
      {"eqneg_n4_TL.qrp", false, {72}, true},
      {"s_kbkf_t4.zorv", true, {34}, false},
      {"s_e_empty_clause_mid.zorv", true, {2, 4}, false},
      {"s_paritytrue_n7.zorv", true, {280}, true},
      {"s_e_split_univ.zorv", true, {8}, true},
  };
  for (const TraceCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(KELVORN_TEST_DATA) + "/" + c.name;
    std::ifstream in(path);
    ASSERT_TRUE(in.good());

    // Reference: every body line and the empty constraints.
    std::vector<std::string> body;
    std::string result_line;
    int prefix_max = 0;
    {
      std::ifstream r(path);
      std::string line;
      while (std::getline(r, line)) {
        if (line.empty() ? false : (line[0] == 'c' || line[0] == 'p'))
          continue;
        if (!line.empty() && (line[0] == 'a' || line[0] == 'e')) {
          std::istringstream s(line.substr(1));
          int v;
          while (s >> v && v)
            prefix_max = std::max(prefix_max, v);
          continue;
        }
        if (!c.zorv && !line.empty() && (line[0] == 'r' || line[0] == 'R')) {
          result_line = line;
          break;
        }
        body.push_back(line);
      }
    }
    Parents expected_parents;
    Ids expected_empties;
    int literal_max = prefix_max;
    int last_type = 0;
    for (const std::string &line : body) {
      RefLine r = reference_line(line, c.zorv);
      expected_parents[r.id] = r.parents;
      if (r.lits.empty()) {
        expected_empties.push_back(r.id);
        last_type = r.type;
      }
      for (int l : r.lits)
        literal_max = std::max(literal_max, std::abs(l));
    }
    ASSERT_FALSE(expected_empties.empty());
    EXPECT_EQ(expected_empties, c.empties); // the reference itself
    EXPECT_GT(literal_max, 0);

    // First pass, without a formula: max_var covers every literal.
    auto t = make();
    bool qrp = t->skip_comments(in);
    EXPECT_EQ(qrp, !c.zorv);
    t->qrp_format = qrp;
    std::streampos start = t->read_prefix(in);
    EXPECT_EQ(t->max_var, prefix_max);
    ParentMap parents;
    Ids empties;
    if (qrp) {
      uint32_t e = t->parse_DAG_structure_QRP(in, parents);
      if (e)
        empties.push_back(e);
      std::string line;
      ASSERT_TRUE(std::getline(in, line));
      EXPECT_EQ(line, result_line);
      t->sat_proof = t->is_SAT_proof(line);
      EXPECT_EQ(empties, Ids{expected_empties.back()});
    } else {
      empties = t->parse_DAG_structure_Zorv(in, parents);
      EXPECT_EQ(empties, expected_empties);
      EXPECT_EQ(t->sat_proof, last_type != 0);
    }
    EXPECT_EQ(t->sat_proof, c.sat);
    EXPECT_EQ(sorted(parents), expected_parents);
    EXPECT_EQ(t->max_var, literal_max);

    // Core: the lines reachable from the empty constraints, each with the
    // largest core line that uses it. Parents precede their users here, so
    // one sweep downwards over the ids finds them.
    std::map<uint32_t, uint32_t> expected_last;
    for (uint32_t e : empties)
      expected_last[e] = 0;
    for (auto it = expected_parents.rbegin(); it != expected_parents.rend(); ++it)
      if (expected_last.count(it->first))
        for (uint32_t p : it->second) {
          uint32_t &v = expected_last[p];
          v = std::max(v, it->first);
        }
    LastUseMap last = t->find_core(empties, parents);
    EXPECT_EQ((std::map<uint32_t, uint32_t>(last.begin(), last.end())), expected_last);
    EXPECT_TRUE(parents.empty());

    // Second pass: every line with its literals and parents.
    in.clear();
    in.seekg(start);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
      uint32_t first = 0;
      Ids more;
      bool is_term = false;
      uint32_t id = t->read_proof_line(line, first, more, is_term);
      if (n == body.size()) { // the QRP result line
        EXPECT_TRUE(qrp);
        EXPECT_EQ(id, 0u);
        EXPECT_TRUE(t->clauses[0].empty());
        n++;
        continue;
      }
      ASSERT_LT(n, body.size());
      RefLine r = reference_line(body[n++], c.zorv);
      EXPECT_EQ(id, r.id);
      EXPECT_EQ(t->clauses[id], r.lits) << line;
      Ids all;
      if (first)
        all.push_back(first);
      all.insert(all.end(), more.begin(), more.end());
      EXPECT_EQ(all, r.parents) << line;
      EXPECT_EQ(is_term, c.zorv ? r.type != 0 : c.sat) << line;
    }
    EXPECT_EQ(n, body.size() + (qrp ? 1 : 0));
  }
}

/*------------------------------------------------------------------------*/
// QDIMACS.

struct FormulaCase {
  const char *text;
  std::vector<Lits> clauses;
  std::vector<std::pair<bool, Lits>> prefix; // universal, variables
  Lits free_variables;
  const char *warnings; // at verbosity 0
};

TEST_F(Readers, ReadQdimacs) {
  const FormulaCase cases[] = {
      {"c x\np cnf 3 2\ne 1 2 0\na 3 0\n1 -3 0\n-1 2 3 0\n",
       {{1, -3}, {-1, 2, 3}},
       {{false, {1, 2}}, {true, {3}}},
       {},
       ""},
      {"p cnf 2 1\n2 -1 2 0\n", {{2, -1, 2}}, {}, {1, 2}, ""},
      // Clauses up to their 0, wherever the line breaks fall.
      {"p cnf 4 3\n1 2\n1 2 0 3 4 0\n-1\n\n 0",
       {{1, 2, 1, 2}, {3, 4}, {-1}},
       {},
       {1, 2, 3, 4},
       ""},
      {"p cnf 1 2\n1 0\n\n  \t\r\n-1 0\n", {{1}, {-1}}, {}, {1}, ""},
      // Comments and blank lines anywhere, before the problem line too.
      {"\n\nc a\n  c b\np cnf 1 2\nc c\ne 1 0\n\nc d\n1\nc e\n0\nc f\n-1 0\nc g\n",
       {{1}, {-1}},
       {{false, {1}}},
       {},
       ""},
      {"c x\np cnf 0 0\ne 1 0\n",
       {},
       {{false, {1}}},
       {},
       "WARNING: formula line 3: variable 1 above the variable count 0 of the problem "
       "line\n"},
      {"p cnf 1 1\n0\n-1 0",
       {{}, {-1}},
       {},
       {1},
       "WARNING: formula line 1: the problem line announces 1 clauses, the formula has "
       "2\n"},
      // Adjacent blocks of one kind are one block, empty lines none.
      {"p cnf 4 1\na 1 0\ne 0\na 2 0\ne 3 0\ne 4 0\n1 2 3 4 0\n",
       {{1, 2, 3, 4}},
       {{true, {1, 2}}, {false, {3, 4}}},
       {},
       ""},
      {"p  cnf\t2  1 \r\n-1 2 0\r\n", {{-1, 2}}, {}, {1, 2}, ""},
      // Blanks before the first token of any line (DepQBF reads them).
      {" p cnf 3 2\n\te 1 2 0\n \v a 3 0\n 1 -3 0\n\t-1 2 3 0\n",
       {{1, -3}, {-1, 2, 3}},
       {{false, {1, 2}}, {true, {3}}},
       {},
       ""},
      {"p cnf 2 1\n1 -2147483647 0\n",
       {{1, -2147483647}},
       {},
       {1, 2147483647},
       "WARNING: formula line 2: variable 2147483647 above the variable count 2 of the "
       "problem line\n"},
  };
  for (const FormulaCase &c : cases) {
    auto t = make(write("f.qdimacs", c.text));
    CoutCapture out;
    EXPECT_TRUE(t->read_qdimacs()) << c.text;
    EXPECT_EQ(t->matrix, c.clauses) << c.text;
    std::vector<std::pair<bool, Lits>> prefix;
    for (const QuantifierBlock &b : t->formula_prefix)
      prefix.push_back({b.universal, b.variables});
    EXPECT_EQ(prefix, c.prefix) << c.text;
    EXPECT_EQ(t->formula_free_variables, c.free_variables) << c.text;
    for (int v : c.free_variables)
      EXPECT_EQ(t->formula_quantifiers.find(v)->depth, 0u) << c.text;
    EXPECT_TRUE(t->formula_given) << c.text;
    EXPECT_EQ(out.str(), c.warnings) << c.text;
  }
}

// A formula that is not fully understood ends the run with the line named.
TEST_F(Readers, MalformedFormulas) {
  const std::pair<const char *, const char *> cases[] = {
      {"", "1: expected the problem line \"p cnf <variables> <clauses>\""},
      {"c only\n\n", "3: expected the problem line \"p cnf <variables> <clauses>\""},
      {"e 1 0\n1 0\n", "1: expected the problem line \"p cnf <variables> <clauses>\""},
      {"\n1 0\n", "2: expected the problem line \"p cnf <variables> <clauses>\""},
      {"p cnf x 2\n",
       "1: malformed problem line, expected \"p cnf <variables> <clauses>\""},
      {"p cnf 1\n",
       "1: malformed problem line, expected \"p cnf <variables> <clauses>\""},
      {"p cnf 1 2 3\n",
       "1: malformed problem line, expected \"p cnf <variables> <clauses>\""},
      {"p qcnf 1 2\n",
       "1: malformed problem line, expected \"p cnf <variables> <clauses>\""},
      {"p cnf -1 2\n",
       "1: malformed problem line, expected \"p cnf <variables> <clauses>\""},
      {"p cnf 1 4294967296\n",
       "1: malformed problem line, expected \"p cnf <variables> <clauses>\""},
      {"p cnf 1 1\np cnf 1 1\n1 0\n", "2: a second problem line"},
      {"p cnf 1 1\n1 0\np cnf 1 1\n", "3: a second problem line"},
      {"p cnf 2 2\ne 1 0\n1 0\na 2 0\n-1 0\n",
       "4: quantifier line after the first clause"},
      {"p cnf 2 2\ne 1 0\n1\na 2 0\n0\n", "4: quantifier line after the first clause"},
      {"p cnf 2 2\ne 1 0\n1 0\n  a 2 0\n-1 0\n",
       "4: quantifier line after the first clause"},
      {" p cnf 1 1\n\tp cnf 1 1\n1 0\n", "2: a second problem line"},
      {"p cnf 1 1\n1 0\n p cnf 1 1\n", "3: a second problem line"},
      {" pcnf 1 1\n",
       "1: malformed problem line, expected \"p cnf <variables> <clauses>\""},
      {" x cnf 1 1\n", "1: expected the problem line \"p cnf <variables> <clauses>\""},
      {"p cnf 2 2\ne 1\n2 0\n", "2: quantifier line without its closing 0"},
      {"p cnf 2 2\ne 1 0 2\n",
       "2: text after the closing 0 of the quantifier line: \"2\""},
      {"p cnf 2 2\na -1 0\n",
       "2: expected a variable or the closing 0 of the quantifier line, found \"-1\""},
      {"p cnf 2 2\ne 1 0\na 2 1 0\n", "3: variable 1 quantified a second time"},
      {"p cnf 2 2\ne 1 1 0\n", "2: variable 1 quantified a second time"},
      {"p cnf 1 2\ne 1 0\n1 0\n-1 x 0\n", "4: expected a literal, found \"x\""},
      {"p cnf 1 2\ne 1 0\n1 0\n%\n0\n", "4: expected a literal, found \"%\""},
      {"p cnf 1 2\n1 0\n-1 0 c note\n", "3: expected a literal, found \"c\""},
      {"p cnf 1 2\n+1 0\n", "2: expected a literal, found \"+1\""},
      {"p cnf 1 2\n1-2 0\n", "2: expected a literal, found \"1-2\""},
      {"p cnf 1 2\n-0\n", "2: expected a literal, found \"-0\""},
      {"p cnf 1 2\n- 1 0\n", "2: expected a literal, found \"-\""},
      {"p cnf 1 2\n1 \x01 0\n", "2: expected a literal, found \"\\x01\""},
      {"p cnf 1 2\n1 99999999999 0\n", "2: literal out of range: \"99999999999\""},
      {"p cnf 1 2\n1 -2147483648 0\n", "2: literal out of range: \"-2147483648\""},
      {"p cnf 1 2\n1 0\n-1\n", "3: clause without its closing 0 at the end of the file"},
      {"p cnf 1 2\n1 0\n-1\n\nc x\n",
       "3: clause without its closing 0 at the end of the file"},
  };
  for (const auto &c : cases) {
    auto t = make(write("f.qdimacs", c.first));
    CoutCapture out;
    EXPECT_FALSE(t->read_qdimacs()) << c.first;
    EXPECT_EQ(out.str(), std::string("ERROR: formula line ") + c.second + "\n")
        << c.first;
  }
}

// Bytes that hold a 0 byte are no formula either; the text is read as it is,
// not up to the 0.
TEST_F(Readers, FormulaWithZeroByte) {
  auto t = make(write("f.qdimacs", std::string("p cnf 1 1\n1 \0 0\n", 16)));
  CoutCapture out;
  EXPECT_FALSE(t->read_qdimacs());
  EXPECT_EQ(out.str(), "ERROR: formula line 2: expected a literal, found \"\\x00\"\n");
}

TEST_F(Readers, ReadQdimacsWithoutFormula) {
  auto t = make("");
  EXPECT_TRUE(t->read_qdimacs());
  EXPECT_TRUE(t->matrix.empty());
  EXPECT_FALSE(t->formula_given);
}

TEST_F(Readers, ReadQdimacsOfAVanishedFile) {
  const std::string missing = dir + "/missing.qdimacs";
  auto t = make(missing);
  CoutCapture out;
  EXPECT_FALSE(t->read_qdimacs());
  EXPECT_EQ(out.str(), "ERROR: unable to read the formula file " + missing + "\n");
}

// The proof's prefix against the formula's.
struct AgreementCase {
  const char *proof_prefix;
  const char *formula;
  const char *message; // "" when they agree
};

TEST_F(Readers, PrefixesAgree) {
  const AgreementCase cases[] = {
      {"a 1 0\ne 2 0\n", "p cnf 2 0\na 1 0\ne 2 0\n", ""},
      {"a 1 2 0\ne 3 0\n", "p cnf 3 0\na 1 0\na 2 0\ne 0\ne 3 0\n", ""},
      {"e 0\na 2 1 0\ne 3 0\n", "p cnf 3 0\na 1 2 0\ne 3 0\n", ""},
      // Free variables stay out of the proof's prefix.
      {"a 1 0\n", "p cnf 3 1\na 1 0\n1 2 3 0\n", ""},
      {"", "p cnf 3 1\n1 2 3 0\n", ""},
      {"e 2 0\na 1 0\n", "p cnf 2 0\na 1 0\ne 2 0\n",
       "ERROR: variable 1 is in quantifier block 1 of the formula but in block 2 of the "
       "proof (adjacent blocks of one kind counted as one)\n"},
      {"e 1 0\na 2 0\n", "p cnf 2 0\na 1 0\ne 2 0\n",
       "ERROR: variable 1 is universal in the formula but existential in the proof\n"},
      {"a 1 0\n", "p cnf 2 0\na 1 0\ne 2 0\n",
       "ERROR: variable 2 is quantified in the formula but not in the proof\n"},
      {"a 1 0\ne 2 3 0\n", "p cnf 2 0\na 1 0\ne 2 0\n",
       "ERROR: variable 3 is quantified in the proof but not in the formula\n"},
      {"a 1 0\ne 2 0\n", "p cnf 2 1\na 1 0\n1 2 0\n",
       "ERROR: variable 2 is quantified in the proof but free in the formula\n"},
      {"a 1 0\ne 2 0\na 3 0\n", "p cnf 3 0\na 1 3 0\ne 2 0\n",
       "ERROR: variable 3 is in quantifier block 1 of the formula but in block 3 of the "
       "proof (adjacent blocks of one kind counted as one)\n"},
  };
  for (const AgreementCase &c : cases) {
    SCOPED_TRACE(std::string(c.proof_prefix) + "|" + c.formula);
    std::istringstream in(c.proof_prefix);
    auto t = make(write("f.qdimacs", c.formula));
    CoutCapture out;
    t->qrp_format = t->skip_comments(in);
    ASSERT_NE(t->read_prefix(in), std::streampos(-1));
    ASSERT_TRUE(t->read_qdimacs());
    EXPECT_EQ(t->prefixes_agree(), !*c.message);
    EXPECT_EQ(out.str(), c.message);
  }
}

/*------------------------------------------------------------------------*/
// Core extraction.

struct CoreCase {
  Parents parents;
  Ids empties;
  std::map<uint32_t, uint32_t> last_use;
  std::map<uint32_t, Ids> membership;
  int axioms;
};

TEST_F(Readers, FindCore) {
  const CoreCase cases[] = {
      {{{1, {}}, {2, {}}, {3, {1, 2}}, {4, {3, 1}}, {5, {4}}, {6, {5}}},
       {5},
       {{5, 0}, {4, 5}, {3, 4}, {1, 4}, {2, 3}},
       {{1, {0}}, {2, {0}}, {3, {0}}, {4, {0}}, {5, {0}}},
       2},
      // Two cores share the axiom 1: it is counted once.
      {{{1, {}}, {2, {}}, {3, {}}, {6, {1, 2}}, {7, {3}}, {8, {1, 7}}},
       {6, 8},
       {{6, 0}, {1, 8}, {2, 6}, {8, 0}, {7, 8}, {3, 7}},
       {{1, {0, 1}}, {2, {0}}, {6, {0}}, {8, {1}}, {7, {1}}, {3, {1}}},
       3},
      // An earlier empty constraint used by a later one.
      {{{1, {}}, {3, {1}}, {5, {3, 0}}},
       {3, 5},
       {{1, 3}, {3, 5}, {5, 0}},
       {{1, {0, 1}}, {3, {0, 1}}, {5, {1}}},
       1},
      {{{5, {}}}, {5}, {{5, 0}}, {{5, {0}}}, 1}, // an axiom is its own core
      {{{2, {9}}}, {2}, {{2, 0}, {9, 2}}, {{2, {0}}, {9, {0}}}, 0}, // no line 9
      {{{1, {}}, {2, {1, 1}}}, {2}, {{2, 0}, {1, 2}}, {{1, {0}}, {2, {0}}}, 1},
  };
  for (const CoreCase &c : cases) {
    for (bool cores : {false, true}) {
      auto t = make("", cores);
      t->formula_clause_count = 10;
      ParentMap parents(c.parents.begin(), c.parents.end());
      LastUseMap last = t->find_core(c.empties, parents);
      EXPECT_EQ((std::map<uint32_t, uint32_t>(last.begin(), last.end())), c.last_use);
      EXPECT_TRUE(parents.empty());
      EXPECT_EQ(t->formula_clause_count, 10 + c.axioms);
      std::map<uint32_t, Ids> membership(t->core_membership.begin(),
                                         t->core_membership.end());
      // Membership lists are kept only when core files are written.
      if (cores)
        EXPECT_EQ(membership, c.membership);
      else
        EXPECT_TRUE(membership.empty());
    }
  }
}

TEST_F(Readers, FindCoreOnDeepChain) {
  const uint32_t n = 1000000;
  ParentMap parents;
  parents.assign(1, {});
  for (uint32_t i = 2; i <= n; i++)
    parents.assign(i, {i - 1});
  auto t = make();
  LastUseMap last = t->find_core({n}, parents);
  EXPECT_EQ(last.size(), n);
  EXPECT_EQ(last[1], 2u);
  EXPECT_EQ(last[n], 0u);
  EXPECT_EQ(t->formula_clause_count, 1);
}

/*------------------------------------------------------------------------*/
// Assembly.

struct CombineCase {
  const char *formula;
  bool sat_proof;
  Ids selectors; // as ints below
  const char *formula_part;
  int formula_lines;
};

TEST_F(Readers, Combine) {
  const std::string cert_lines = "3 4 0\n-5 0\n";
  const std::string cert = write("c.cert", padded_problem_line(12, 2) + cert_lines);
  const CombineCase cases[] = {
      {"c x\np cnf 2 2\ne 1 2 0\n1 2 0\n\n-1 0\n", false, {}, "1 2 0\n-1 0\n", 2},
      {"p cnf 3 2\ne 1 2 3 0\n1 2 0\n-3 0\n",
       true,
       {10, 11},
       "-1 10 0\n-2 10 0\n1 2 -10 0\n3 11 0\n-3 -11 0\n-10 -11  0\n",
       6},
      {"p cnf 0 0\n", true, {}, " 0\n", 1},
      // Lines are copied as read, not re-formatted.
      {"p cnf 2 1\n1   -2 0 \n", false, {}, "1   -2 0 \n", 1},
      // The formula part holds exactly the matrix clauses: comments are
      // skipped anywhere; a clause that shares its line or spans several is
      // written on a line of its own, its literals as read.
      {"c x\np cnf 2 2\nc after\ne 1 2 0\n1 2 0\nc among\n-1 0\n",
       false,
       {},
       "1 2 0\n-1 0\n",
       2},
      {"p cnf 2 4\n1 0 -1 0\n 2\n1  0\n\n1 0 0\n-2 -2 0 \n",
       false,
       {},
       "1 0\n-1 0\n2 1 0\n1 0\n0\n-2 -2 0 \n",
       6},
      // A vertical tab or form feed anywhere on a clause's line (cake_lpr
      // refuses both) makes the clause written as its literals; a tab and a
      // carriage return stay.
      {"p cnf 2 4\n\v1 0\n-1 0\f\n2\v-1 0\n\t-2 0\r\n",
       false,
       {},
       "1 0\n-1 0\n2 -1 0\n\t-2 0\r\n",
       4},
      {"p cnf 2 3\n2 -1\n0 1 0\n",
       true,
       {7, 8},
       "-2 7 0\n1 7 0\n2 -1 -7 0\n-1 8 0\n1 -8 0\n-7 -8  0\n",
       6},
      {"c\np cnf 1 2\n1 0\n\n1 1 0\n",
       true,
       {4, 5},
       "-1 4 0\n1 -4 0\n-1 5 0\n-1 5 0\n1 1 -5 0\n-4 -5  0\n",
       6},
  };
  for (const CombineCase &c : cases) {
    SCOPED_TRACE(c.formula);
    const std::string formula = write("f.qdimacs", c.formula);
    auto t = make(formula);
    t->sat_proof = c.sat_proof;
    t->max_var = 12;
    t->clause_selectors.assign(c.selectors.begin(), c.selectors.end());
    // The formula part holds the lines the ids of the proof count on.
    int expected_lines = 0;
    ASSERT_TRUE(t->read_qdimacs());
    for (const Lits &clause : t->matrix)
      expected_lines += c.sat_proof ? static_cast<int>(clause.size()) + 1 : 1;
    EXPECT_EQ(expected_lines + (c.sat_proof ? 1 : 0), c.formula_lines);
    const std::string output = dir + "/out.cnf";
    t->combine(cert, output);
    EXPECT_EQ(test_support::slurp_output(output),
              padded_problem_line(12, c.formula_lines + 2) + c.formula_part + cert_lines);
    EXPECT_FALSE(t->internal_fault);
  }
}

// The proof names the clauses of the formula part by ids that count the
// matrix as it was read; a formula part that would hold other clauses, or
// selector gates without the ids the proof gave them, is an internal error.
TEST_F(Readers, CombineRefusesAFormulaPartOtherThanTheMatrix) {
  const std::string cert = write("c.cert", padded_problem_line(12, 0));
  for (bool sat_proof : {false, true}) {
    SCOPED_TRACE(sat_proof);
    auto t = make(write("f.qdimacs", "p cnf 3 2\n1 2 0\n-3 0\n"));
    ASSERT_TRUE(t->read_qdimacs());
    t->sat_proof = sat_proof;
    t->max_var = 12;
    if (sat_proof)
      t->clause_selectors = {10}; // one selector short
    else
      t->matrix.push_back({3}); // a clause the formula part would lack
    testing::internal::CaptureStdout();
    t->combine(cert, dir + "/out.cnf");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(t->internal_fault);
    EXPECT_EQ(out, sat_proof ? "Internal error: the selector gates of the formula part "
                               "would not have the ids the proof names them by\n"
                             : "Internal error: the formula part would not hold the "
                               "clauses of the matrix\n");
  }
}

// An internal error met anywhere in the run fails it: no "OK", "FAIL" on
// standard error, and the translation reports failure, so that the tool
// removes its outputs and exits with status 1.
TEST_F(Readers, InternalErrorFailsTheRun) {
  const std::string proof = dir + "/proof";
  std::filesystem::copy_file(KELVORN_TEST_DATA "/kbkf_t2_T.qrp", proof);
  std::filesystem::copy_file(KELVORN_TEST_DATA "/kbkf_t2_T.qdimacs",
                             dir + "/proof.qdimacs");
  ProofTranslator t(proof, dir + "/proof.qdimacs", 0, false, false);
  t.internal_fault = true; // as if the first core line had met one
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool ok = t.translate();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.find("OK"), std::string::npos) << out;
  EXPECT_EQ(err, "FAIL\n");
}

TEST_F(Readers, CombineCertificateEdgeCases) {
  const std::string formula = write("f.qdimacs", "p cnf 2 1\n1 2 0\n");
  auto t = make(formula);
  ASSERT_TRUE(t->read_qdimacs());
  t->max_var = 2;
  const std::string output = dir + "/out.cnf";
  // No certificate clauses; a certificate whose last line lacks its line end.
  t->combine(write("a.cert", padded_problem_line(2, 0)), output);
  EXPECT_EQ(test_support::slurp_output(output), padded_problem_line(2, 1) + "1 2 0\n");
  t->combine(write("b.cert", "c note\np cnf 2 1\n-2 0"), output);
  EXPECT_EQ(test_support::slurp_output(output),
            padded_problem_line(2, 2) + "1 2 0\n-2 0\n");
  // An unreadable certificate contributes no clauses.
  t->combine(dir + "/none.cert", output);
  EXPECT_EQ(test_support::slurp_output(output), padded_problem_line(2, 1) + "1 2 0\n");
  EXPECT_FALSE(t->internal_fault);
}

TEST_F(Readers, CombineInternal) {
  auto t = make();
  t->max_var = 7;
  t->clauses[4] = {1, -2};
  t->clauses[9] = {3};
  t->internal_axioms = {4, 9};
  const std::string output = dir + "/out.cnf";
  t->combine_internal(write("c.cert", padded_problem_line(7, 2) + "5 0\n-6 7 0\n"),
                      output);
  EXPECT_EQ(test_support::slurp_output(output), "p cnf 7 4\n1 -2 0\n3 0\n5 0\n-6 7 0\n");
  t->combine_internal(write("e.cert", padded_problem_line(7, 0)), output);
  EXPECT_EQ(test_support::slurp_output(output), "p cnf 7 2\n1 -2 0\n3 0\n");
}

} // namespace
