// Inputs found by the fuzz target (tests/fuzz), replayed through the binary.
// A fixture holds one fuzzer input: an options byte (bit 0: a formula is
// given, bit 1: --core, bit 2: --aig-strategy, (bits 3..5) % 5 - 1: the
// verbosity; bit 6, early GRAT spills, needs the fuzz target itself; bit 7:
// --aiger), the proof, a NUL byte and the formula. Every fixture must end
// without a crash or sanitizer report, either rejected (status 1, with its
// message) or accepted (status 0) with outputs that the independent checker
// accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;
using test_support::write_file;

const fs::path fixtures = KELVORN_SOURCE_DIR "/tests/fuzz/regressions";

// Sanitizer reports get their own exit status, so that they can never pass
// for a rejected input. Without AddressSanitizer, which needs a huge address
// space of its own, the run gets 256 MB: every fixture is tiny, and memory
// that grows with the size of an id is a finding.
#if defined(__SANITIZE_ADDRESS__)
const size_t address_space = 0;
#else
const size_t address_space = size_t(256) << 20;
#endif

// Runs kelvorn in `dir` on the fuzzer input `name`, with the options its
// first byte selects; returns the run and the proof file.
test_support::RunResult replay(const std::string &name, const std::string &dir,
                               std::string &proof) {
  const std::string input = slurp(fixtures / name);
  EXPECT_FALSE(input.empty());
  const unsigned char options = input.empty() ? 0 : input[0];
  const size_t separator = input.find('\0', 1);
  const size_t proof_end = separator == std::string::npos ? input.size() : separator;

  proof = dir + "/p";
  const std::string formula = dir + "/f";
  write_file(proof, input.substr(1, proof_end - 1));
  std::vector<std::string> args;
  const int verbosity = ((options >> 3) & 7) % 5 - 1;
  if (verbosity < 0)
    args.push_back("-q");
  else if (verbosity > 0)
    args.push_back("-" + std::string(verbosity, 'v'));
  if (options & 2)
    args.push_back("--core");
  if (options & 4)
    args.push_back("-a");
  if (options & 128) {
    args.push_back("--aiger");
    args.push_back(dir + "/c.aag");
  }
  args.push_back(proof);
  if (options & 1) {
    write_file(formula,
               separator == std::string::npos ? "" : input.substr(separator + 1));
    args.push_back(formula);
  }
  test_support::RunOptions run;
  run.env = {"ASAN_OPTIONS=exitcode=86", "UBSAN_OPTIONS=exitcode=86:halt_on_error=1"};
  run.address_space = address_space;
  return test_support::run_kelvorn(args, run);
}

struct Fixture {
  const char *name;
  int status;          // 0: accepted and checked, 1: rejected
  const char *message; // expected in standard output
};

// Each comment names the fault its fixtures guard against.
const Fixture cases[] = {
    // Steps whose claim the check let through while the translation assumed
    // another (kept with the step checks' own inputs, so that the fuzzer
    // mutates around them): a resolvent that keeps its pivot; a term line
    // in a refutation, which "refuted" a true formula with outputs that
    // checked; and the valid chain whose first parent is reduced without a
    // line of its own.
    {"qrp_resolvent_keeps_pivot", 1, "1: pivot variable kept in resolvent\n"},
    {"zorv_term_line_in_refutation", 1,
     "ERROR: The line with the id 2 is a term, but the proof is a refutation, whose "
     "lines are clauses\n"},
    {"zorv_implicit_first_reduction", 0, "OK\n"},
    // A blank body line taken for a proof line: for an empty axiom, which
    // makes a Zorv trace without an empty constraint pass for a proof, or
    // hiding the empty clause of a QRP trace that follows it.
    {"zorv_blank_line_read_as_empty_constraint", 1, "Error: no empty constraint found\n"},
    {"qrp_blank_line_before_result", 0, "OK\n"},
    // Formula lines copied into the .cnf as they stand, where DIMACS readers
    // take them for another clause than the one the proof is matched
    // against: "2" going on in the next line "-2 0" (one clause, as DepQBF
    // reads it, which the proof's axioms are not); a line of a NUL byte.
    {"qdimacs_clause_without_0", 1,
     "ERROR: Input clause with the id 1 does not occur in the matrix\n"},
    {"qdimacs_nul_line_read_as_empty_clause", 1,
     "ERROR: formula line 1: expected the problem line \"p cnf <variables> "
     "<clauses>\"\n"},
    {"qdimacs_nul_byte_among_clauses", 1,
     "ERROR: formula line 2: expected a literal, found \"\\x00\"\n"},
    // "1-0", read as the clause (1), copied into the .cnf as it stands.
    {"qdimacs_numbers_without_blank", 1,
     "ERROR: formula line 1: expected the problem line \"p cnf <variables> "
     "<clauses>\"\n"},
    {"qdimacs_numbers_without_blank_after_header", 1,
     "ERROR: formula line 2: expected a literal, found \"1-0\"\n"},
    // A line id used twice, counted once by the formula part and twice by
    // the assembly: every later clause id one off.
    {"zorv_line_id_used_twice", 1,
     "Zorv-proof syntax error: line id used twice (offending line 3 shown below)\n"
     "1 0 1 2 0 0\n"},
    // -2147483648 taken for a literal and negated. It is a number out of
    // range, a syntax error wherever it stands.
    {"zorv_term_literal_int_min", 1,
     "Zorv-proof syntax error: expected a literal (offending line 1 shown below)\n"
     "1 1 -2147483648 0 0\n"},
    {"zorv_later_literal_int_min", 1,
     "Zorv-proof syntax error: expected a literal (offending line 1 shown below)\n"
     "1 1 2 -2147483648 0 0\n"},
    // The two passes reading one line differently: in "27 2 -3^ 0 2" the
    // first pass took 2 for a parent, a second pass that stops at "^"
    // would take the line for an axiom, one more than counted. Every token
    // is checked now, and "22-2" is already no proof line id.
    {"qrp_literal_list_cut_by_bad_token", 1,
     "QRP syntax error: expected a proof line id (offending line 3 shown below)\n"
     "22-2 0 \n"},
    // Lines after the QRP result line, which the second pass once read: "54
    // 6" there was an axiom that the formula part did not count.
    {"qrp_lines_after_result_line", 1,
     "QRP syntax error: expected the end of the trace after the result line (offending "
     "line 4 shown below)\n54 6\n"},
    // A term variable that neither the prefix nor the (empty) matrix has,
    // given the number of the first fresh variable.
    {"qrp_term_variable_beyond_formula", 1,
     "ERROR: formula line 1: expected the problem line \"p cnf <variables> "
     "<clauses>\"\n"},
    {"qrp_term_variable_beyond_formula_with_header", 1,
     "ERROR: Initial term with the id 1 holds the variable 1, which neither the "
     "prefix nor the matrix has\n"},
    // Fresh variables numbered past 2147483647 (signed overflow) when the
    // input's variables leave no room above them.
    {"zorv_variable_2147483647_reduced", 1,
     "ERROR: Too few variables left above 2147483647 for the step with id 2\n"},
    {"qrp_term_proof_selectors_above_2147483647", 1,
     "ERROR: Too few variables left above 2147483647 for the selectors of 1 "
     "clauses\n"},
    // Memory that grows with the largest id instead of the number of lines:
    // a bit table of term flags up to these ids takes 512 MB.
    {"zorv_empty_clause_id_4294967295", 0, "OK\n"},
    {"qrp_line_id_4294967295_after_empty_clause", 0, "OK\n"},
    // Memory that grows with the largest variable number instead of the
    // variables in use: with --aiger, one formula variable near 5*10^7 made
    // the certificate's table of gates take 1.5 GB.
    {"qdimacs_one_variable_far_above_the_rest_aiger", 1,
     "ERROR: Parent 158 of the line with the id 3035 is not an earlier proof line still "
     "in use\n"},
};

void PrintTo(const Fixture &f, std::ostream *os) { *os << f.name; }

using FuzzRegression = test_support::ScratchDirParamTest<Fixture>;

TEST_P(FuzzRegression, EndsRejectedOrChecked) {
  const Fixture &f = GetParam();
  std::string proof;
  const test_support::RunResult run = replay(f.name, dir, proof);
  ASSERT_EQ(run.status, f.status) << run.out << run.err;
  EXPECT_NE(run.out.find(f.message), std::string::npos) << run.out;
  if (f.status == 0)
    EXPECT_EQ(test_support::grat_verdict(proof), "valid");
  else
    EXPECT_EQ(run.out.find("OK\n"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FuzzRegression, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Fixture> &info) {
                           return std::string(info.param.name);
                         });

// Every fixture on disk has its row above.
TEST(FuzzRegressionFixtures, AllListed) {
  std::set<std::string> listed;
  for (const Fixture &f : cases)
    listed.insert(f.name);
  for (const auto &entry : fs::directory_iterator(fixtures))
    EXPECT_TRUE(listed.count(entry.path().filename().string()))
        << entry.path().filename();
}

} // namespace
