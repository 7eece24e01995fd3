// Runs grat_check on small hand-built proofs: one valid proof and variants of
// it with a single fault each.
#include <gtest/gtest.h>

#include "checker_test.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Clauses 1..4 are all four clauses over the variables 1 and 2, so the
// formula is unsatisfiable. Lemma 5 is (1), lemma 6 the empty clause.
const char *const kFormula = "c all clauses over two variables\n"
                             "p cnf 2 4\n"
                             "1 2 0\n"
                             "1 -2 0\n"
                             "-1 2 0\n"
                             "-1 -2 0\n";
const char *const kLemmas = "1 0\n0\n";

// The proof in forward order (the file holds it reversed).
const std::vector<int32_t> kValid = {
    6, 0,          // RAT counts
    3, 5, 1, 0, 2, // (1): -1 makes (1 2) unit, (1 -2) false
    1, 5, 0,       // (1) is unit at top level
    3, 6, 3, 0, 4, // (): (-1 2) unit, (-1 -2) false
    5, 6};

using Result = CheckerResult;

class GratCheck : public CheckerTest<> {
protected:
  // Writes the values last first, least significant byte first; `cut`
  // bytes are dropped from the end of the file (the start of the stream).
  void write_grat(const std::vector<int32_t> &stream, size_t cut = 0) const {
    std::string bytes;
    for (auto it = stream.rbegin(); it != stream.rend(); ++it) {
      uint32_t u = static_cast<uint32_t>(*it);
      for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((u >> shift) & 0xff);
    }
    bytes.resize(bytes.size() - cut);
    write_text("p.grat", bytes);
  }

  Result run(const std::string &args) const {
    return run_checker(GRAT_CHECK_BINARY, args);
  }

  Result check(const std::string &cnf, const std::string &rup,
               const std::vector<int32_t> &stream, size_t cut = 0) const {
    write_text("p.cnf", cnf);
    write_text("p.rup", rup);
    write_grat(stream, cut);
    return run(path("p.cnf") + " " + path("p.rup") + " " + path("p.grat"));
  }
};

TEST_F(GratCheck, AcceptsValidProof) {
  Result r = check(kFormula, kLemmas, kValid);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "valid\n");
}

TEST_F(GratCheck, AcceptsDeletionsRepeatedLiteralsAndPaddedProblemLine) {
  // A problem line padded with blanks, a repeated literal in the unit hint,
  // and a deletion of a clause that is not used afterwards.
  std::string cnf = "p cnf 2 4                                \n"
                    "1 2 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n";
  std::vector<int32_t> stream = {6, 0, 3, 5, 1, 0, 2, 2, 2, 0,
                                 1, 5, 0, 3, 6, 3, 0, 4, 5, 6};
  Result r = check(cnf, kLemmas, stream);
  EXPECT_EQ(r.status, 0) << r.output;
  // DRAT deletion lines between the lemmas are no lemmas.
  r = check(kFormula, "1 0\nd 1 0\nd 1 2 0\n0\n", kValid);
  EXPECT_EQ(r.status, 0) << r.output;
}

struct Fault {
  const char *name;
  std::vector<int32_t> stream;
  const char *reason; // part of the expected message
};

TEST_F(GratCheck, RejectsFaultyProofs) {
  const std::vector<Fault> faults = {
      {"hint satisfied",
       {6, 0, 3, 5, 3, 0, 2, 1, 5, 0, 3, 6, 3, 0, 4, 5, 6},
       "hint 3 is satisfied"},
      {"hint with two unassigned", {6, 0, 1, 1, 0, 5, 4}, "two unassigned"},
      {"wrong lemma conflict",
       {6, 0, 3, 5, 1, 0, 4, 1, 5, 0, 3, 6, 3, 0, 4, 5, 6},
       "conflict clause 4 of lemma 5 is not falsified"},
      {"lemma out of order", {6, 0, 3, 6, 3, 0, 4, 5, 6}, "expected the next lemma 5"},
      {"lemma beyond the rup file",
       {6, 0, 3, 5, 1, 0, 2, 1, 5, 0, 3, 6, 3, 0, 4, 3, 7, 0, 6, 5, 6},
       "already added"},
      {"hint to a lemma not yet added",
       {6, 0, 3, 5, 6, 0, 2, 5, 6},
       "before it was added"},
      {"hint to a missing clause", {6, 0, 3, 5, 9, 0, 2, 5, 6}, "does not exist"},
      {"conflict to clause 0", {6, 0, 3, 5, 1, 0, 0, 5, 6}, "refers to clause 0"},
      {"negative reference", {6, 0, 3, 5, -1, 0, 2, 5, 6}, "refers to clause -1"},
      {"hint to a deleted clause", {6, 0, 2, 1, 0, 3, 5, 1, 0, 2, 5, 6}, "was deleted"},
      {"unknown item code", {6, 0, 4, 5, 1, 0, 2, 5, 6}, "unknown item code 4"},
      {"missing conflict",
       {6, 0, 3, 5, 1, 0, 2, 1, 5, 0, 3, 6, 3, 0, 4},
       "missing conflict"},
      {"final conflict not falsified",
       {6, 0, 3, 5, 1, 0, 2, 5, 5},
       "not falsified at top level"},
      {"data after the conflict",
       {6, 0, 3, 5, 1, 0, 2, 1, 5, 0, 3, 6, 3, 0, 4, 5, 6, 1, 5, 0},
       "data after the final conflict"},
      {"truncated item", {6, 0, 3, 5, 1, 0}, "truncated item"},
      {"no RAT counts first",
       {3, 5, 1, 0, 2, 1, 5, 0, 3, 6, 3, 0, 4, 5, 6},
       "RAT-counts"},
      {"second RAT counts", {6, 0, 6, 0, 5, 6}, "RAT-counts item after the start"},
      {"unit that is falsified",
       {6, 0, 3, 5, 1, 0, 2, 1, 5, 3, 4, 0, 5, 4},
       "falsified, not unit"},
      {"empty proof", {}, "empty proof"},
  };
  for (const Fault &f : faults) {
    Result r = check(kFormula, kLemmas, f.stream);
    EXPECT_EQ(r.status, 1) << f.name << ": " << r.output;
    EXPECT_NE(r.output.find("invalid: "), std::string::npos)
        << f.name << ": " << r.output;
    EXPECT_NE(r.output.find(f.reason), std::string::npos) << f.name << ": " << r.output;
  }
}

TEST_F(GratCheck, RejectsTruncatedFile) {
  Result r = check(kFormula, kLemmas, kValid, 1);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("not a multiple of 4"), std::string::npos) << r.output;
}

TEST_F(GratCheck, RejectsMalformedFormulaAndLemmas) {
  struct Case {
    std::string cnf, rup, reason;
  };
  const std::vector<Case> cases = {
      {"p cnf 2 5\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n", kLemmas, "declares 5 clauses"},
      {"p cnf 2 3\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n", kLemmas, "declares 3 clauses"},
      {"p cnf 1 4\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n", kLemmas,
       "exceeds the variable count"},
      {"1 2 0\np cnf 2 1\n", kLemmas, "before the problem line"},
      {"p cnf 2 1\n1 2\n", kLemmas, "not terminated"},
      {"p cnf 2 1\n1 x 0\n", kLemmas, "expected a number"},
      {kFormula, "1 0\n3 0\n", "exceeds the variable count"},
      {kFormula, "1 0\n1", "not terminated"},
  };
  for (const Case &c : cases) {
    Result r = check(c.cnf, c.rup, kValid);
    EXPECT_EQ(r.status, 1) << c.reason << ": " << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.reason << ": " << r.output;
  }
}

TEST_F(GratCheck, UsageAndFileErrorsExitWithTwo) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run(path("a") + " " + path("b")).status, 2);
  EXPECT_EQ(
      run(path("none.cnf") + " " + path("none.rup") + " " + path("none.grat")).status, 2);
}

} // namespace
