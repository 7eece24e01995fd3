// The failure paths of a translation, run through the real binary on small
// hand-made traces: the exact messages, the exit status, and which outputs
// are left behind; and, in-process, the checks that the second pass over
// the proof saw what the first one saw.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "proof_translator.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::RunResult;
using test_support::slurp;

// Copies the fixture pair into the directory and runs kelvorn on it.
RunResult run_case(const std::string &proof, const std::string &formula,
                   const fs::path &dir, const std::string &options = "") {
  const fs::path data = KELVORN_TEST_DATA "/driver";
  fs::copy_file(data / proof, dir / proof);
  std::vector<std::string> args;
  if (!options.empty())
    args.push_back(options);
  args.push_back((dir / proof).string());
  if (!formula.empty()) {
    fs::copy_file(data / formula, dir / formula);
    args.push_back((dir / formula).string());
  }
  return test_support::run_kelvorn(args);
}

struct FailureCase {
  const char *proof;
  const char *formula;
  const char *expected_stdout;
  const char *expected_stderr;
  // The .qrat stays after a failed translation of proof lines, not after a
  // failure before the first one.
  bool translated = true;
};

const FailureCase failure_cases[] = {
    {"no_empty.qrp", "no_empty.qdimacs", "Error: no empty constraint found\n", "FAIL\n",
     false},
    {"syntax.qrp", "syntax.qdimacs",
     "QRP syntax error: expected a 0 token (offending line 3 shown below)\n"
     "5 1 -2 0\n",
     "FAIL\n", false},
    {"syntax.zorv", "syntax.qdimacs",
     "Zorv-proof syntax error: expected a 0 token (offending line 2 shown below)\n"
     "2 0 -1 0\n",
     "FAIL\n", false},
    // The second further parent fails: the third position of the derivation.
    {"chain_fail.qrp", "chain_fail.qdimacs",
     "no pivot\n"
     "Failed resolution step with id 7\n"
     "intermediate resolution failed\n"
     "learned clause id: 5\n"
     "parent_right: 4 (3rd in that derivation)\n",
     ""},
    // A pure reduction that removes an existential literal: the run goes on,
    // but the proof has no valid derivation and must not end with "OK".
    {"reduction_fail.qrp", "reduction_fail.qdimacs",
     "the failed step was a reduction step\n", "FAIL\n"},
    // Axioms must appear in the order of their matrix clauses.
    {"not_in_matrix.qrp", "not_in_matrix.qdimacs",
     "ERROR: Input clause with the id 2 does not occur in the matrix\n", "FAIL\n"},
    // Both signs of a variable in an axiom: no initial clause or term of a
    // solver looks like this, and its translation would not check.
    {"complementary_axiom.qrp", "complementary_axiom.qdimacs",
     "ERROR: Axiom with the id 1 contains a literal and its negation\n", "FAIL\n"},
    // An initial term that misses a matrix clause is no implicant: the reason
    // at the default level, and the run stops there (the second term, which
    // misses a clause too, is not reported).
    {"non_hitting_term.qrp", "non_hitting_term.qdimacs",
     "WARNING: Non-hitting initial term with the id 1\n", "FAIL\n"},
    {"non_hitting_twice.qrp", "non_hitting_term.qdimacs",
     "WARNING: Non-hitting initial term with the id 1\n", "FAIL\n"},
    // DepQBF with --no-lazy-qpup --long-dist-res: a variable merged in one
    // parent meets one sign of itself in the other while lying left of the
    // pivot, which no long-distance rule allows.
    {"qpup_illegal_merge.qrp", "qpup_illegal_merge.qdimacs",
     "illegal merge\n"
     "pivot: 18\n"
     "illegally merged variables: -13 \n"
     "Failed resolution step with id 99\n"
     "intermediate resolution failed\n"
     "learned clause id: 99\n"
     "parent_right: 95 (2nd in that derivation)\n",
     ""},
};

using DriverFailure = test_support::ScratchDirParamTest<FailureCase>;

TEST_P(DriverFailure, ReportsAndRemovesOutputs) {
  const FailureCase &c = GetParam();
  const RunResult run = run_case(c.proof, c.formula, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, c.expected_stdout);
  EXPECT_EQ(run.err, c.expected_stderr);
  const fs::path proof = path(c.proof);
  for (const char *removed : {".rup", ".grat", ".cert", ".cnf"})
    EXPECT_FALSE(fs::exists(proof.string() + removed)) << removed;
  EXPECT_EQ(fs::exists(proof.string() + ".qrat"), c.translated);
}

INSTANTIATE_TEST_SUITE_P(Traces, DriverFailure, ::testing::ValuesIn(failure_cases));

// The clause a term misses is named by its place in the matrix, counting the
// tautological clause before it that no term needs to hit.
using DriverVerbose = test_support::ScratchDirTest;

TEST_F(DriverVerbose, NamesTheClauseAnInitialTermMisses) {
  const RunResult run =
      run_case("non_hitting_term.qrp", "non_hitting_term.qdimacs", dir, "-vv");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("WARNING: Non-hitting initial term with the id 1\n"
                         "Unsatisfied clause no. 2 is:\n2 -1 \n"),
            std::string::npos)
      << run.out;
}

// A term that misses the clauses of a large matrix: the check stops at the
// first one it misses, and each term is checked in one pass over the matrix
// (a rescan of the matrix per missed clause took 15 s for 200000 clauses and
// grew with the square).
TEST_F(DriverVerbose, NonHittingTermOfALargeMatrixFailsFast) {
  const int clauses = 1000000, variables = 1000;
  std::string prefix = "e";
  for (int v = 1; v <= variables; v++)
    prefix += " " + std::to_string(v);
  prefix += " 0\n";
  std::string formula = "p cnf " + std::to_string(variables) + " " +
                        std::to_string(clauses) + "\n" + prefix;
  for (int k = 0; k < clauses; k++)
    formula += std::to_string(2 + k % (variables - 1)) + " " +
               std::to_string(2 + (7 * k) % (variables - 1)) + " 0\n";
  test_support::write_file(path("big.qdimacs"), formula);
  test_support::write_file(path("big.qrp"), "p qrp " + std::to_string(variables) +
                                                " 2\n" + prefix +
                                                "1 1 0 0\n2 0 1 0\nr SAT\n");
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = test_support::run_kelvorn({path("big.qrp"), path("big.qdimacs")});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "WARNING: Non-hitting initial term with the id 1\n");
  EXPECT_LT(seconds, 30.0);
}

} // namespace

namespace {

// The exit status of kelvorn on these arguments.
int kelvorn_status(const std::vector<std::string> &args) {
  return test_support::run_kelvorn(args).status;
}

// Every core file is a trace of its own: kelvorn translates it with the
// formula, and the outputs check.
using CoreFiles = test_support::ScratchDirParamTest<const char *>;

TEST_P(CoreFiles, AreTracesThatTranslate) {
  const std::string name = GetParam();
  const fs::path data = KELVORN_TEST_DATA;
  const std::string stem = name.substr(0, name.rfind('.'));
  const std::string formula = (data / (stem + ".qdimacs")).string();
  const std::string proof = path(name);
  fs::copy_file(data / name, proof);
  ASSERT_EQ(kelvorn_status({"--core", proof, formula}), 0);

  int cores = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string core = entry.path().string();
    const size_t at = core.find(".core.");
    if (at == std::string::npos ||
        core.find_first_not_of("0123456789", at + 6) != std::string::npos)
      continue;
    cores++;
    // A core of a QRP trace ends with the trace's own result line.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".qrp") == 0) {
      const std::string trace = slurp(data / name), text = slurp(core);
      const std::string result = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
      EXPECT_EQ(text.substr(text.size() - result.size()), result) << core;
    }
    EXPECT_EQ(kelvorn_status({core, formula}), 0) << core;
    EXPECT_EQ(test_support::grat_verdict(core), "valid") << core;
  }
  EXPECT_GT(cores, 0);
}

INSTANTIATE_TEST_SUITE_P(Traces, CoreFiles,
                         ::testing::Values("kbkf_t2_T.qrp", "eqneg_n4_TL.qrp",
                                           "paritytrue_n4_T.qrp",
                                           "s_e_empty_clause_mid.zorv",
                                           "s_kbkf_t4.zorv"));

// A proof line spelled with more blanks is read the general way instead of
// being recognised as a plain resolution step from its text: with every
// other body line respelled so, a trace must translate to the same five
// outputs, byte for byte.
using Respelled = test_support::ScratchDirParamTest<const char *>;

TEST_P(Respelled, TranslatesToTheSameOutputs) {
  const std::string name = GetParam();
  const fs::path data = KELVORN_TEST_DATA;
  const std::string stem = name.substr(0, name.rfind('.'));
  const std::string formula = (data / (stem + ".qdimacs")).string();
  const fs::path scratch = dir;
  for (const char *kind : {"plain", "respelled"})
    fs::create_directories(scratch / kind);
  fs::copy_file(data / name, scratch / "plain" / name);
  {
    std::ifstream in(data / name);
    std::ofstream out(scratch / "respelled" / name);
    std::string line;
    for (int k = 0; std::getline(in, line); k++) {
      if (k % 2 && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        std::string wide;
        for (char c : line)
          wide += c == ' ' ? std::string("  ") : std::string(1, c);
        line = wide;
      }
      out << line << '\n';
    }
  }
  for (const char *kind : {"plain", "respelled"})
    ASSERT_EQ(kelvorn_status({(scratch / kind / name).string(), formula}), 0) << kind;
  for (const char *suffix : {".cnf", ".rup", ".grat", ".qrat", ".cert"}) {
    const std::string plain = slurp(scratch / "plain" / (name + suffix));
    EXPECT_FALSE(plain.empty()) << suffix;
    EXPECT_EQ(slurp(scratch / "respelled" / (name + suffix)), plain) << suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(Traces, Respelled,
                         ::testing::Values("kbkf_t2_T.qrp", "eqneg_n4_TL.qrp",
                                           "paritytrue_n4_T.qrp", "s_kbkf_t4.zorv",
                                           "s_paritytrue_n7.zorv"));

/*------------------------------------------------------------------------*/
// The second pass must see what the first one saw; run in-process, where
// the proof can be changed between the passes.

// A proof cut short between the passes. The formula is a FIFO here: the
// translation reads it after the first pass and waits for its writer, which
// cuts the proof before it writes the formula.
using SecondPass = test_support::ScratchDirTest;

TEST_F(SecondPass, ProofChangedBetweenThePassesFails) {
  const std::string proof = path("p.qrp"), formula = path("f.qdimacs");
  const std::string header = "p qrp 1 2\ne 1 0\n";
  test_support::write_file(proof, header + "1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n");
  ASSERT_EQ(mkfifo(formula.c_str(), 0600), 0);
  // Should the translation end before it reads the formula, the writer
  // finds no reader.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread cutter([&] {
    const int fd = open(formula.c_str(), O_WRONLY);
    fs::resize_file(proof, header.size());
    const std::string text = "p cnf 1 2\ne 1 0\n1 0\n-1 0\n";
    if (fd >= 0 && write(fd, text.data(), text.size()) < 0)
      ADD_FAILURE() << "the formula could not be written";
    close(fd);
  });
  bool ok;
  std::string out;
  {
    test_support::CoutCapture capture;
    ProofTranslator translator(proof, formula, 0, false, false);
    ok = translator.translate();
    out = capture.str();
  }
  const int release = open(formula.c_str(), O_RDONLY | O_NONBLOCK);
  cutter.join();
  if (release >= 0)
    close(release);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "ERROR: The proof file " + proof + " changed while it was read\n");
}

// Every core line read again and a conflict derived, or the run fails.
TEST_F(SecondPass, EndsWithEveryCoreLineAndTheConflict) {
  ProofTranslator translator(path("p.qrp"), "", 0, false, false);
  translator.core_size = 3;
  translator.stats.core_lines = 2;
  translator.conflict_id = 7;
  {
    test_support::CoutCapture capture;
    EXPECT_FALSE(translator.second_pass_complete());
    EXPECT_EQ(capture.str(), "ERROR: The second pass over the proof read 2 of its 3 "
                             "core lines\n");
  }
  translator.stats.core_lines = 3;
  translator.conflict_id = 0;
  {
    test_support::CoutCapture capture;
    EXPECT_FALSE(translator.second_pass_complete());
    EXPECT_EQ(capture.str(), "ERROR: The proof derived no empty constraint\n");
  }
  translator.conflict_id = 7;
  EXPECT_TRUE(translator.second_pass_complete());
}

} // namespace
