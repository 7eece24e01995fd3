// Outputs that cannot be written completely, and GRAT spill files that
// cannot be read back: the run reports the file, prints no "OK", exits with
// status 1 and removes the incomplete outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fstream>
#include <set>

#include "grat_manager.h"
#include "proof_translator.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class OutputFailure : public test_support::ScratchDirTest {
protected:
  std::string proof, formula;

  void SetUp() override {
    ScratchDirTest::SetUp();
    // A refutation with lemmas, merges and one empty clause (31), so that
    // every output, the core file included, receives lines.
    proof = path("p.qrp");
    formula = path("p.qdimacs");
    fs::copy_file(KELVORN_TEST_DATA "/kbkf_t2_T.qrp", proof);
    fs::copy_file(KELVORN_TEST_DATA "/kbkf_t2_T.qdimacs", formula);
  }

  void expect_failed_run(const std::string &file) {
    const test_support::RunResult run =
        test_support::run_kelvorn({"--core", proof, formula});
    EXPECT_EQ(run.out, "ERROR: unable to write file " + file + "\n");
    EXPECT_EQ(run.err, "FAIL\n");
    EXPECT_EQ(run.status, 1);
    // Incomplete outputs are gone; a directory in the way stays.
    for (const char *suffix : {".rup", ".grat", ".cert", ".cnf"}) {
      const std::string output = proof + suffix;
      if (!fs::is_directory(output)) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(output))) << suffix;
      }
    }
  }
};

const char *const output_suffixes[] = {".rup",  ".qrat", ".cert",
                                       ".grat", ".cnf",  ".core.31"};

// A link at an output's name is replaced by the output; what it points to
// is not written through it.
TEST_F(OutputFailure, LinkAtAnOutputNameIsReplaced) {
  const std::string target = path("precious");
  for (const char *suffix : output_suffixes) {
    SCOPED_TRACE(suffix);
    for (const auto &entry : fs::directory_iterator(dir))
      if (entry.path().string().rfind(proof + ".", 0) == 0)
        fs::remove(entry.path());
    std::ofstream(target) << "not an output\n";
    fs::create_symlink(target, proof + suffix);
    const test_support::RunResult run =
        test_support::run_kelvorn({"--core", proof, formula});
    EXPECT_EQ(run.out, "OK\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(proof + suffix)));
    EXPECT_EQ(test_support::slurp(target), "not an output\n");
  }
}

// A file-size limit (ulimit -f) makes the writes fail instead of killing the
// run with SIGXFSZ: the run reports the output and leaves no file behind,
// no temporary file either.
TEST_F(OutputFailure, FileSizeLimit) {
  test_support::RunOptions options;
  options.file_size = 300; // the .cert, .grat, .cnf and core file are larger
  const test_support::RunResult run =
      test_support::run_kelvorn({"--core", proof, formula}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("ERROR: unable to write file " + proof + ".", 0), 0u)
      << run.out;
  EXPECT_EQ(run.err, "FAIL\n");
  std::set<std::string> left;
  for (const auto &entry : fs::directory_iterator(dir))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"p.qrp", "p.qdimacs"}));
}

TEST_F(OutputFailure, OutputPathIsADirectory) {
  for (const char *suffix : output_suffixes) {
    SCOPED_TRACE(suffix);
    for (const auto &entry : fs::directory_iterator(dir))
      if (entry.path().string().rfind(proof + ".", 0) == 0)
        fs::remove_all(entry.path());
    fs::create_directory(proof + suffix);
    expect_failed_run(proof + suffix);
    EXPECT_TRUE(fs::is_directory(proof + suffix));
  }
}

/*------------------------------------------------------------------------*/
// Spill files of the GRAT proof.

void build_spilled_proof(GRATManager &g) {
  g.open_proof();
  g.dump_buffer();
  for (int k = 1; k <= 3; k++) {
    g.open_rup_lemma(-k);
    g.unit(k + 10);
    g.close_rup_lemma(20 + k);
    g.dump_buffer();
  }
  g.conflict_clause(-3);
}

using Spills = OutputFailure;

TEST_F(Spills, CompleteSpillsWriteTheProof) {
  GRATManager g(path("x.grat"), 1);
  build_spilled_proof(g);
  EXPECT_TRUE(g.write_grat_proof(100));
  EXPECT_TRUE(g.failed_file.empty());
  EXPECT_EQ(fs::file_size(path("x.grat")), 4u * (2 + 3 * 5 + 2));
}

TEST_F(Spills, MissingSpillFails) {
  GRATManager g(path("x.grat"), 1);
  build_spilled_proof(g);
  fs::remove(path("x.grat2"));
  EXPECT_FALSE(g.write_grat_proof(100));
  EXPECT_EQ(g.failed_file, path("x.grat2"));
  EXPECT_TRUE(g.failed_reading);
  EXPECT_FALSE(fs::exists(path("x.grat0"))); // the others are cleaned up
}

// A spill cut off in the middle of a value must not be read past the
// buffer (the sanitizer build would see it), nor one that lost whole values.
TEST_F(Spills, CutOffSpillFails) {
  for (uintmax_t cut : {1u, 4u}) {
    GRATManager g(path("x.grat"), 1);
    build_spilled_proof(g);
    const fs::path spill = path("x.grat1");
    fs::resize_file(spill, fs::file_size(spill) - cut);
    EXPECT_FALSE(g.write_grat_proof(100)) << cut;
    EXPECT_EQ(g.failed_file, spill.string());
  }
}

TEST_F(Spills, UnwritableSpillFails) {
  fs::create_directory(path("x.grat1"));
  GRATManager g(path("x.grat"), 1);
  build_spilled_proof(g);
  EXPECT_FALSE(g.spills_good());
  EXPECT_FALSE(g.write_grat_proof(100));
  EXPECT_EQ(g.failed_file, path("x.grat1"));
  EXPECT_FALSE(g.failed_reading);
}

// The driver with a buffer limit of 0, so that it spills after every core
// line, as a long proof does after 10000000 values.
struct Translation {
  bool ok;
  std::string out;
};

Translation translate_with_spills(const std::string &proof, const std::string &formula) {
  test_support::CoutCapture captured;
  bool ok;
  {
    ProofTranslator t(proof, formula, 0, false, false);
    t.grat.buffer_limit = 0;
    ok = t.translate();
  }
  return {ok, captured.str()};
}

TEST_F(Spills, TranslationWithSpillsSucceeds) {
  const Translation run = translate_with_spills(proof, formula);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.out, "OK\n");
  EXPECT_FALSE(fs::exists(proof + ".grat0"));
}

// A link at a spill file's name (here to /dev/null, which would swallow the
// spill) is replaced, and the spill files are gone after the run.
TEST_F(Spills, LinkAtASpillNameIsReplaced) {
  fs::create_symlink("/dev/null", proof + ".grat3");
  const Translation run = translate_with_spills(proof, formula);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.out, "OK\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(proof + ".grat3")));
  EXPECT_FALSE(fs::exists(proof + ".grat0"));
}

// Spill files are internals: gone after a failed run as after a successful
// one, also when the proof was never written.
TEST_F(Spills, SpillFilesGoWithTheManager) {
  {
    GRATManager g(path("x.grat"), 1);
    build_spilled_proof(g);
    EXPECT_TRUE(fs::exists(path("x.grat0")));
  }
  for (const char *spill : {"x.grat0", "x.grat1", "x.grat2", "x.grat3"})
    EXPECT_FALSE(fs::exists(path(spill))) << spill;
}

TEST_F(Spills, FailedTranslationLeavesNoSpill) {
  // The last clause of the matrix dropped: the axiom that matches it is not
  // in the matrix, and the run goes on to its end before it fails.
  std::string text = test_support::slurp(formula);
  text.erase(text.rfind("-7 9 0"));
  test_support::write_file(formula, text);
  const Translation run = translate_with_spills(proof, formula);
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.out.find("does not occur in the matrix"), std::string::npos) << run.out;
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".grat"), std::string::npos)
        << entry.path();
}

TEST_F(Spills, TranslationFailsOnSpillWrite) {
  fs::create_directory(proof + ".grat0");
  const Translation run = translate_with_spills(proof, formula);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.out, "ERROR: unable to write file " + proof + ".grat0\n");
}

} // namespace
