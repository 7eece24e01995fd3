// Runs cert_check on small hand-made certificates: valid ones of both kinds
// and formats, and variants with a single fault each, which it must reject.
#include <gtest/gtest.h>

#include "checker_test.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// forall 1 exists 2: 2 = -1.
const char *const kNegation = "p cnf 2 2\na 1 0\ne 2 0\n1 2 0\n-1 -2 0\n";
// exists 1 forall 2, the same matrix: false; 2 = 1 refutes it.
const char *const kLate = "p cnf 2 2\ne 1 0\na 2 0\n1 2 0\n-1 -2 0\n";
// forall 1 2 exists 3: 3 = 1 & 2.
const char *const kAnd = "p cnf 3 3\na 1 2 0\ne 3 0\n-3 1 0\n-3 2 0\n3 -1 -2 0\n";
// forall 1 exists 2 3: 2 = 1, 3 = -1.
const char *const kTwo = "p cnf 3 4\na 1 0\ne 2 3 0\n-2 1 0\n2 -1 0\n3 1 0\n-3 -1 0\n";
// 1 is free (outermost existential): 1 = true satisfies it.
const char *const kFree = "p cnf 2 1\na 2 0\n1 2 0\n";

// Literal 2v means variable v and 2v+1 its negation, so this is 8 = 4 & 2, or gate variable 4 = 2
// & 1. The symbols tie inputs and outputs to formula variables: o0 is variable 3. The gate takes
// number 4 because 1 to 3 belong to the formula. Keep this above kRows, which copies it during
// initialization in order of definition.
const std::string kAndGate = "aag 4 2 0 1 1\n2\n4\n8\n8 4 2\ni0 1\ni1 2\no0 3\n";

// One run of the checker. The formula and aiger fields hold file contents, not paths, and kRows
// fills the fields by position, so their order matters.
struct Row {
  const char *name;
  const char *formula;
  std::string aiger;
  const char *kind; // --true or --false
  // Expected exit status: 0 for an accepted certificate, 1 for a rejected one.
  int status;
  const char *says; // part of the output
};

// The binary format lists no inputs and numbers gates straight after them, so the gate has to be
// variable 3 here, a number that an ASCII gate is rejected for using.
std::string binary_and() {
  // aig 3 2 0 1 1: gate 6 = 4 & 2, deltas 2 and 2.
  return std::string("aig 3 2 0 1 1\n6\n") + '\x02' + '\x02' + "i0 1\ni1 2\no0 3\n";
}

// In "model", output literal 3 is the negation of input literal 2, giving 2 = -1 as kNegation
// needs. "wrong function" outputs 2 instead, so 1 = true makes both variables true and falsifies
// (-1 -2). In "free variable", output literal 1 is the constant true. "wrong kind" reuses the
// certificate of "model": under --false the universal variable 1 has to be an output, not an
// input.
const Row kRows[] = {
    {"model", kNegation, "aag 2 1 0 1 0\n2\n3\ni0 1\no0 2\n", "--true", 0, "valid"},
    {"countermodel", kLate, "aag 2 1 0 1 0\n2\n2\ni0 1\no0 2\n", "--false", 0, "valid"},
    {"and gate", kAnd, kAndGate, "--true", 0, "valid"},
    {"binary and gate", kAnd, binary_and(), "--true", 0, "valid"},
    {"two outputs", kTwo, "aag 3 1 0 2 0\n2\n2\n3\ni0 1\no0 2\no1 3\nc\nmodel\n",
     "--true", 0, "valid"},
    {"free variable", kFree, "aag 2 1 0 1 0\n4\n1\ni0 2\no0 1\n", "--true", 0, "valid"},
    // Faults.
    {"wrong function", kNegation, "aag 2 1 0 1 0\n2\n2\ni0 1\no0 2\n", "--true", 1,
     "the model fails"},
    {"wrong countermodel", kLate, "aag 2 1 0 1 0\n2\n3\ni0 1\no0 2\n", "--false", 1,
     "the countermodel fails"},
    {"reads a later input", kLate, "aag 2 1 0 1 0\n4\n5\ni0 2\no0 1\n", "--true", 1,
     "reads variable 2, which is not quantified before it"},
    {"wrong kind", kNegation, "aag 2 1 0 1 0\n2\n3\ni0 1\no0 2\n", "--false", 1,
     "must define, not read"},
    {"input renumbered", kNegation, "aag 2 1 0 1 0\n4\n5\ni0 1\no0 2\n", "--true", 1,
     "instead of 2"},
    {"input missing", kAnd, "aag 4 1 0 1 0\n2\n2\ni0 1\no0 3\n", "--true", 1,
     "variable 2 is no input"},
    {"output missing", kTwo, "aag 3 1 0 1 0\n2\n2\ni0 1\no0 2\n", "--true", 1,
     "output 1 should be variable 3"},
    {"outputs out of order", kTwo, "aag 3 1 0 2 0\n2\n3\n2\ni0 1\no0 3\no1 2\n", "--true",
     1, "output 0 should be variable 2"},
    {"no symbol", kNegation, "aag 2 1 0 1 0\n2\n3\ni0 1\n", "--true", 1,
     "output 0 has no symbol"},
    {"unused gate", kAnd, "aag 5 2 0 1 2\n2\n4\n8\n8 4 2\n10 3 5\ni0 1\ni1 2\no0 3\n",
     "--true", 1, "used by no output"},
    {"cyclic gates", kAnd, "aag 5 2 0 1 2\n2\n4\n8\n8 10 2\n10 8 4\ni0 1\ni1 2\no0 3\n",
     "--true", 1, "cyclic"},
    {"gate among the formula's variables", kAnd,
     "aag 3 2 0 1 1\n2\n4\n6\n6 4 2\ni0 1\ni1 2\no0 3\n", "--true", 1,
     "numbered within the formula's variables"},
    {"undefined literal", kAnd, "aag 4 2 0 1 1\n2\n4\n8\n8 6 2\ni0 1\ni1 2\no0 3\n",
     "--true", 1, "undefined literal 6"},
    {"truncated binary", kAnd, std::string("aig 3 2 0 1 1\n6\n") + '\x02', "--true", 1,
     "file ends inside the AND gates"},
    {"latch", kNegation, "aag 2 1 1 1 0\n2\n4 2\n3\ni0 1\no0 2\n", "--true", 1,
     "latches"},
    {"not AIGER", kNegation, "p cnf 1 1\n", "--true", 1, "no 'aag' or 'aig' header"},
};

// Passing TestWithParam through CheckerTest gives one fixture both the file helpers and GetParam.
class CertCheck : public CheckerTest<::testing::TestWithParam<Row>> {
protected:
  CheckerResult run(const std::string &args) const {
    return run_checker(CERT_CHECK_BINARY, args);
  }
};

TEST_P(CertCheck, Verdict) {
  const Row &row = GetParam();
  write_text("f.qdimacs", row.formula);
  // ASCII and binary certificates share this file name, so the extension says nothing about the
  // format.
  write_text("c.aig", row.aiger);
  const CheckerResult r =
      run(std::string(row.kind) + " " + path("f.qdimacs") + " " + path("c.aig"));
  // Only this message turns status 2 into a skip; with any other output it goes on to fail below,
  // since the rows expect 0 or 1.
  if (r.status == 2 && r.output.find("CaDiCaL gave no answer") != std::string::npos)
    GTEST_SKIP() << "cadical is not installed";
  EXPECT_EQ(r.status, row.status) << row.name << ": " << r.output;
  // The text shows that a faulty certificate was rejected for the intended reason and not for some
  // other error.
  EXPECT_NE(r.output.find(row.says), std::string::npos) << row.name << ": " << r.output;
}

INSTANTIATE_TEST_SUITE_P(Rows, CertCheck, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           // Test names may hold only letters, digits and underscores, so "and
                           // gate" becomes and_gate. Row names must still differ after this
                           // mapping.
                           std::string name;
                           for (const char *c = info.param.name; *c; c++)
                             name +=
                                 std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(CertCheckUsage, BadArgumentsAndMissingFilesExitWithTwo) {
  auto status = [](const std::string &args) {
    // The value from system() is a wait status and has to be decoded; -1 marks an abnormal end and
    // can't match an expected 2.
    const int rc = std::system(
        (std::string(CERT_CHECK_BINARY) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  EXPECT_EQ(status(""), 2);
  // Two paths without --true or --false are a usage error.
  EXPECT_EQ(status("/tmp/a /tmp/b"), 2);
  EXPECT_EQ(status("--true /nonexistent/f.qdimacs /nonexistent/c.aag"), 2);
}

} // namespace
