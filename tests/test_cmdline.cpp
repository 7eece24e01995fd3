// Runs the kelvorn executable and checks what its command line prints, the
// exit status and which output files stay behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <bzlib.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "test_support.h"

namespace {

using test_support::no_formula;
using test_support::RunResult;
using test_support::slurp;
using test_support::usage;

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

const std::string no_proof = "kelvorn ERROR: no proof given.\n";

std::string unknown(const std::string &arg) {
  return "kelvorn ERROR: Unknown option " + arg + "\n" + usage;
}
std::string no_access(const std::string &path) {
  return "kelvorn ERROR: Unable to access file " + path + "\n" + usage;
}
std::string option_error(const std::string &message) {
  return "kelvorn ERROR: " + message + "\n" + usage;
}
std::string bad_outputs(const std::string &list) {
  return option_error(
      "--outputs takes a list of cnf, rup, grat, qrat, cert, lrat (or all), "
      "separated by commas, not " +
      list);
}
std::string needs_prefix(const std::string &proof) {
  return "kelvorn ERROR: the proof " + proof +
         " is not a regular file: name the outputs with -o PREFIX\n";
}
std::string not_a_file(const std::string &output) {
  return "kelvorn ERROR: Output file " + output +
         " is not a regular file (a device, a pipe, a socket or a descriptor): the "
         "output "
         "would replace it\n";
}
std::string skipping(int position) {
  return "kelvorn WARNING: Skipping empty argument at possition " +
         std::to_string(position) + "\n";
}

// A refutation whose empty clause is an axiom of its formula.
const char *const valid_proof = "p qrp 1 1\ne 1 0\n1 0 0\nr UNSAT\n";
const char *const valid_formula = "p cnf 1 1\ne 1 0\n0\n";
// A trace whose only line is a non-empty axiom.
const char *const proof_without_empty = "p qrp 2 1\ne 1 2 0\n1 1 2 0 0\nr UNSAT\n";
const char *const formula_two_vars = "p cnf 2 1\ne 1 2 0\n1 2 0\n";

class CommandLine : public test_support::ScratchDirTest {
protected:
  void write(const std::string &name, const std::string &text) const {
    test_support::write_file(path(name), text);
  }

  // Runs kelvorn in the scratch directory with exactly these arguments.
  RunResult run(const std::vector<std::string> &args) const {
    test_support::RunOptions options;
    options.cwd = dir;
    return test_support::run_kelvorn(args, options);
  }

  // Files a run writes before it puts them into place: none may stay.
  std::string temporary_files() const {
    std::string names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
        names += name + " ";
    }
    return names;
  }

  bool any_output_file(const std::string &proof) const {
    for (const char *suffix : {".rup", ".qrat", ".grat", ".cert", ".cnf"})
      if (file_exists(path(proof + suffix)))
        return true;
    return false;
  }
};

/*------------------------------------------------------------------------*/
// Arguments that end the run before any translation starts.

struct ArgCase {
  const char *name;
  std::vector<std::string> args;
  std::string out;
  int status;
};

// Outputs that name one file: the message, with the option of each.
std::string same_output(const std::string &file, const std::string &option,
                        const std::string &other, const std::string &other_option = "") {
  return "kelvorn ERROR: Output file " + file + " of " + option +
         " is the same file as the output " + other +
         (other_option.empty() ? "" : " of " + other_option) + "\n";
}

TEST_F(CommandLine, ArgumentHandling) {
  write("p.qrp", valid_proof);
  write("x.lrat", valid_proof);
  write("f.qdimacs", valid_formula);
  write("old.aag", "aag 0 0 0 0 0\n");
  std::filesystem::create_hard_link(path("old.aag"), path("link.qdo"));
  // Nodes and links that an output would replace.
  ASSERT_EQ(mkfifo(path("fifo.qdo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(path("q.rup").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", path("null.qdo"));
  std::filesystem::create_symlink("/proc/self/fd/1", path("fd.aag"));
  const ArgCase cases[] = {
      {"no arguments", {}, no_formula + no_proof, 1},
      {"options alone",
       {"-q", "-vv", "--core", "-a", "--aig-strategy"},
       no_formula + no_proof,
       1},
      {"help", {"-h"}, usage, 0},
      {"help after options and files",
       {"-vvv", "-q", "--core", "missing.qrp", "-h"},
       usage,
       0},
      {"help after an empty argument", {"", "-h"}, skipping(1) + usage, 0},
      {"help ends before an unknown option", {"-h", "-x"}, usage, 0},
      {"unknown option ends before help", {"-x", "-h"}, unknown("-x"), 1},
      // "-" is standard input, whose outputs need a name.
      {"dash alone", {"-"}, no_formula + needs_prefix("-"), 1},
      {"standard input twice",
       {"-", "-"},
       option_error("only one input can be read from standard input"),
       1},
      {"-o at the end", {"p.qrp", "-o"}, option_error("-o needs an argument"), 1},
      {"empty prefix",
       {"p.qrp", "-o", ""},
       option_error("-o needs a non-empty prefix"),
       1},
      {"--outputs at the end",
       {"p.qrp", "--outputs"},
       option_error("--outputs needs an argument"),
       1},
      {"unknown output", {"p.qrp", "--outputs", "cnf,drat"}, bad_outputs("cnf,drat"), 1},
      {"empty output list", {"p.qrp", "--outputs", ""}, bad_outputs(""), 1},
      {"output list with a gap",
       {"p.qrp", "--outputs", "cnf,,rup"},
       bad_outputs("cnf,,rup"),
       1},
      {"v and q together", {"-vq"}, unknown("-vq"), 1},
      {"q and v together", {"-qv"}, unknown("-qv"), 1},
      {"capital V", {"-V"}, unknown("-V"), 1},
      {"v then other letter", {"-vx"}, unknown("-vx"), 1},
      {"long help", {"--help"}, unknown("--help"), 1},
      {"unknown option after files", {"p.qrp", "-a", "--coreX"}, unknown("--coreX"), 1},
      {"empty argument at position 2",
       {"p.qrp", "", "missing.qdimacs"},
       skipping(2) + no_access("missing.qdimacs"),
       1},
      {"missing formula", {"p.qrp", "missing.qdimacs"}, no_access("missing.qdimacs"), 1},
      {"certificate file missing",
       {"p.qrp", "f.qdimacs", "--aiger"},
       option_error("--aiger needs a file name"),
       1},
      {"solution file missing",
       {"--qdo", ""},
       option_error("--qdo needs a file name"),
       1},
      {"certificate file of another kind",
       {"--aiger", "c.cnf", "p.qrp"},
       option_error("the file name of --aiger must end in .aag or .aig, not c.cnf"),
       1},
      {"formula checked before proof",
       {"missing.qrp", "missing.qdimacs"},
       no_access("missing.qdimacs"),
       1},
      {"missing proof without formula",
       {"missing.qrp"},
       no_formula + no_access("missing.qrp"),
       1},
      {"missing proof with formula",
       {"missing.qrp", "f.qdimacs"},
       no_access("missing.qrp"),
       1},
      {"third positional is the formula",
       {"p.qrp", "f.qdimacs", "missing.qdimacs"},
       no_access("missing.qdimacs"),
       1},
      {"first positional is the proof",
       {"missing.qrp", "missing_too", "f.qdimacs"},
       no_access("missing.qrp"),
       1},
      // Two outputs with one name, refused before anything is written.
      {"certificate and solution in one file",
       {"--aiger", "out.aag", "--qdo", "out.aag", "p.qrp", "f.qdimacs"},
       same_output("out.aag", "--qdo", "out.aag", "--aiger"),
       1},
      {"one file spelt two ways",
       {"--aiger", "out.aag", "--qdo", "./sub/../out.aag", "p.qrp", "f.qdimacs"},
       same_output("./sub/../out.aag", "--qdo", "out.aag", "--aiger"),
       1},
      {"certificate and solution hard links of one file",
       {"--aiger", "old.aag", "--qdo", "link.qdo", "p.qrp", "f.qdimacs"},
       same_output("link.qdo", "--qdo", "old.aag", "--aiger"),
       1},
      {"solution in the .cnf of the prefix",
       {"-o", "z", "--aiger", "z.aag", "--qdo", "z.cnf", "p.qrp", "f.qdimacs"},
       same_output("z.cnf", "--qdo", "z.cnf"),
       1},
      {"solution in the .rup",
       {"--qdo", "p.qrp.rup", "p.qrp", "f.qdimacs"},
       same_output("p.qrp.rup", "--qdo", "p.qrp.rup"),
       1},
      {"solution in the LRAT proof",
       {"--lrat", "--qdo", "p.qrp.lrat", "p.qrp", "f.qdimacs"},
       same_output("p.qrp.lrat", "--qdo", "p.qrp.lrat"),
       1},
      {"solution in a spill file",
       {"--qdo", "p.qrp.grat3", "p.qrp", "f.qdimacs"},
       same_output("p.qrp.grat3", "--qdo", "p.qrp.grat3"),
       1},
      {"solution in a core file",
       {"--core", "--qdo", "p.qrp.core.3", "p.qrp", "f.qdimacs"},
       same_output("p.qrp.core.3", "--qdo", "p.qrp.core.3"),
       1},
      // Outputs are renamed into place: a device, a pipe or a descriptor at
      // an output's name would be replaced, not written into.
      {"solution into a named pipe",
       {"--qdo", "fifo.qdo", "p.qrp", "f.qdimacs"},
       not_a_file("fifo.qdo"),
       1},
      {"solution into a link to a device",
       {"--qdo", "null.qdo", "p.qrp", "f.qdimacs"},
       not_a_file("null.qdo"),
       1},
      {"certificate into a descriptor",
       {"--aiger", "fd.aag", "p.qrp", "f.qdimacs"},
       not_a_file("fd.aag"),
       1},
      {"prefix output a named pipe",
       {"-o", "q", "p.qrp", "f.qdimacs"},
       not_a_file("q.rup"),
       1},
      // The LRAT proof is an output like the others.
      {"LRAT proof onto the proof",
       {"-o", "x", "--lrat", "x.lrat", "f.qdimacs"},
       "kelvorn ERROR: Output file x.lrat is the same file as the proof x.lrat\n",
       1},
  };
  for (const ArgCase &c : cases) {
    SCOPED_TRACE(c.name);
    RunResult o = run(c.args);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, c.status);
    EXPECT_FALSE(any_output_file("p.qrp"));
    EXPECT_FALSE(any_output_file("missing.qrp"));
    for (const char *named :
         {"out.aag", "z.aag", "z.cnf", "p.qrp.lrat", "p.qrp.grat3", "p.qrp.core.3"})
      EXPECT_FALSE(file_exists(path(named))) << named;
    EXPECT_EQ(slurp(path("old.aag")), "aag 0 0 0 0 0\n");
    EXPECT_EQ(slurp(path("x.lrat")), valid_proof);
    EXPECT_TRUE(
        std::filesystem::is_fifo(std::filesystem::symlink_status(path("fifo.qdo"))));
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(path("q.rup"))));
    EXPECT_TRUE(std::filesystem::is_symlink(path("null.qdo")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("fd.aag")));
  }
}

/*------------------------------------------------------------------------*/
// Runs that reach the translation.

TEST_F(CommandLine, FailedTranslationRemovesItsOutputs) {
  write("p.qrp", proof_without_empty);
  write("f.qdimacs", formula_two_vars);
  write("p.qrp.grat", "stale proof from an earlier run");
  for (const char *quiet : {"-v", "-q"}) {
    SCOPED_TRACE(quiet);
    RunResult o = run({quiet, "p.qrp", "f.qdimacs"});
    EXPECT_NE(o.out.find("Error: no empty constraint found\n"), std::string::npos)
        << o.out;
    EXPECT_EQ(o.err, "FAIL\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(file_exists(path("p.qrp.rup")));
    EXPECT_FALSE(file_exists(path("p.qrp.grat")));
    EXPECT_FALSE(file_exists(path("p.qrp.cert")));
    EXPECT_FALSE(file_exists(path("p.qrp.cnf")));
    EXPECT_FALSE(file_exists(path("p.qrp.qrat"))); // nothing was translated
    EXPECT_EQ(temporary_files(), "");
  }
  RunResult o = run({"p.qrp", "f.qdimacs"});
  EXPECT_EQ(o.out, "Error: no empty constraint found\n");
}

TEST_F(CommandLine, SuccessfulTranslationKeepsItsOutputs) {
  write("p.qrp", valid_proof);
  write("f.qdimacs", valid_formula);
  RunResult o = run({"p.qrp", "f.qdimacs"});
  EXPECT_EQ(o.out, "OK\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  for (const char *suffix : {".rup", ".qrat", ".grat", ".cert", ".cnf"})
    EXPECT_TRUE(file_exists(path(std::string("p.qrp") + suffix))) << suffix;
  EXPECT_EQ(temporary_files(), "");
}

// The verbosity is read left to right: -q sets it to -1, each v adds one.
TEST_F(CommandLine, VerbosityOrder) {
  write("p.qrp", valid_proof);
  write("f.qdimacs", valid_formula);
  const std::string heading =
      "--- kelvorn     ------------------\n\nQRP format detected.\n";
  struct {
    std::vector<std::string> options;
    int level;
  } cases[] = {
      {{}, 0},
      {{"-q"}, -1},
      {{"-q", "-v"}, 0},
      {{"-v", "-q"}, -1},
      {{"-vv", "-q"}, -1},
      {{"-q", "-vv"}, 1},
      {{"-v"}, 1},
      {{"-v", "-v"}, 2},
      {{"-vv"}, 2},
      {{"-q", "-vvv"}, 2},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.options;
    std::string trace;
    for (const std::string &a : args)
      trace += a + " ";
    SCOPED_TRACE(trace);
    args.push_back("p.qrp");
    args.push_back("f.qdimacs");
    RunResult o = run(args);
    EXPECT_EQ(o.status, 0);
    if (c.level < 0)
      EXPECT_EQ(o.out, "");
    else if (c.level == 0)
      EXPECT_EQ(o.out, "OK\n");
    else {
      EXPECT_EQ(o.out.compare(0, heading.size(), heading), 0) << o.out;
      EXPECT_TRUE(o.out.size() >= 3 && o.out.compare(o.out.size() - 3, 3, "OK\n") == 0);
      // The human-readable GRAT proof starts at level 2.
      EXPECT_EQ(o.out.find("CONFLICT: ") != std::string::npos, c.level >= 2) << o.out;
    }
  }
}

TEST_F(CommandLine, PositionalArguments) {
  write("p.qrp", valid_proof);
  write("f.qdimacs", valid_formula);
  RunResult o = run({"p.qrp"});
  EXPECT_EQ(o.out, no_formula + "OK\n");
  EXPECT_EQ(o.status, 0);

  o = run({"p.qrp", "missing_middle", "f.qdimacs"});
  EXPECT_EQ(o.out, "OK\n");
  EXPECT_EQ(o.status, 0);

  o = run({"p.qrp", "", "f.qdimacs"});
  EXPECT_EQ(o.out, skipping(2) + "OK\n");
  EXPECT_EQ(o.status, 0);
}

TEST_F(CommandLine, AIGStrategyIsAccepted) {
  write("p.qrp", valid_proof);
  write("f.qdimacs", valid_formula);
  for (const char *option : {"-a", "--aig-strategy"}) {
    SCOPED_TRACE(option);
    RunResult o = run({option, "p.qrp", "f.qdimacs"});
    EXPECT_EQ(o.out, "OK\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(slurp(path("p.qrp.cert")).substr(0, 6), "p cnf ");
  }
}

} // namespace

namespace {

/*------------------------------------------------------------------------*/
// Where the outputs go and which are kept.

const char *const all_suffixes[] = {".cnf", ".rup", ".grat", ".qrat", ".cert"};

// -o names the outputs; --outputs keeps only the files named, each the same
// bytes as in a run that keeps all five, and nothing beside the proof. The
// files of an earlier run at the names of the outputs left out are gone.
TEST_F(CommandLine, OutputPrefixAndChoice) {
  const std::string data = KELVORN_TEST_DATA;
  const std::string proof = data + "/kbkf_t2_T.qrp",
                    formula = data + "/kbkf_t2_T.qdimacs";
  ASSERT_EQ(run({"-o", path("all"), proof, formula}).status, 0);
  EXPECT_EQ(test_support::grat_verdict(path("all")), "valid");
  const struct {
    const char *list;
    std::vector<const char *> kept;
  } cases[] = {
      {"cnf,rup,grat", {".cnf", ".rup", ".grat"}},
      {"cnf,rup", {".cnf", ".rup"}},
      {"cnf", {".cnf"}},
      {"grat", {".grat"}},
      {"qrat,cert", {".qrat", ".cert"}},
      {"rup,cnf,rup", {".cnf", ".rup"}},
      {"all", {".cnf", ".rup", ".grat", ".qrat", ".cert"}},
  };
  int number = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.list);
    const std::string name = "sub" + std::to_string(number++), prefix = path(name);
    for (const char *suffix : all_suffixes)
      write(name + suffix, "an earlier run's output\n");
    RunResult o = run({proof, formula, "--outputs", c.list, "-o", prefix});
    EXPECT_EQ(o.out, "OK\n");
    EXPECT_EQ(o.status, 0);
    for (const char *suffix : all_suffixes) {
      const bool kept = std::find_if(c.kept.begin(), c.kept.end(), [&](const char *k) {
                          return std::string(k) == suffix;
                        }) != c.kept.end();
      EXPECT_EQ(file_exists(prefix + suffix), kept) << suffix;
      if (kept) {
        EXPECT_EQ(slurp(prefix + suffix), slurp(path("all") + suffix)) << suffix;
      }
    }
  }
  // Nothing was written beside the proof.
  for (const char *suffix : all_suffixes)
    EXPECT_FALSE(file_exists(proof + suffix));
}

// The proof from standard input: read once, its second pass from the copy.
TEST_F(CommandLine, ProofFromStandardInput) {
  const std::string data = KELVORN_TEST_DATA;
  const std::string proof = data + "/kbkf_t2_T.qrp",
                    formula = data + "/kbkf_t2_T.qdimacs";
  ASSERT_EQ(run({"-o", path("file"), proof, formula}).status, 0);
  const std::string command = std::string("cat \"$3\" | \"$0\" - \"$1\" -o \"$2\"");
  RunResult o = test_support::run_program(
      "/bin/sh", {"-c", command, KELVORN_BINARY, formula, path("piped"), proof});
  EXPECT_EQ(o.out, "OK\n");
  EXPECT_EQ(o.status, 0);
  for (const char *suffix : all_suffixes)
    EXPECT_EQ(slurp(path("piped") + suffix), slurp(path("file") + suffix)) << suffix;
}

} // namespace

namespace {

// A compressed formula is read through its decompression; one cut short
// ends the run with the reason, and its outputs are removed as after any
// failed run.
TEST_F(CommandLine, CompressedFormula) {
  const std::string data = KELVORN_TEST_DATA;
  const std::string proof = data + "/kbkf_t2_T.qrp";
  const std::string formula = slurp(data + "/kbkf_t2_T.qdimacs");
  gzFile packed = gzopen(path("f.gz").c_str(), "wb");
  ASSERT_NE(packed, nullptr);
  gzwrite(packed, formula.data(), static_cast<unsigned>(formula.size()));
  gzclose(packed);
  ASSERT_EQ(run({"-o", path("plain"), proof, data + "/kbkf_t2_T.qdimacs"}).status, 0);
  RunResult o = run({"-o", path("packed"), proof, path("f.gz")});
  EXPECT_EQ(o.out, "OK\n");
  EXPECT_EQ(slurp(path("packed.cnf")), slurp(path("plain.cnf")));
  const std::string bytes = slurp(path("f.gz"));
  write("cut.gz", bytes.substr(0, bytes.size() - 9));
  o = run({"-o", path("cut"), proof, path("cut.gz")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("ERROR: gzip input: unexpected end of the compressed data\n"),
            std::string::npos)
      << o.out;
  for (const char *suffix : {".rup", ".grat", ".cert", ".cnf"})
    EXPECT_FALSE(file_exists(path(std::string("cut") + suffix))) << suffix;
}

// A bzip2 or xz proof is decompressed once: the second pass reads a copy of
// the first pass's bytes, unlinked in $TMPDIR, so nothing is left there after
// a success or a failure. Without room for the copy the run decompresses
// again and says so; the outputs are the same each time.
TEST_F(CommandLine, SlowlyDecompressedProof) {
  const std::string data = KELVORN_TEST_DATA;
  const std::string proof = slurp(data + "/kbkf_t2_T.qrp");
  const std::string formula = data + "/kbkf_t2_T.qdimacs";
  std::string packed(proof.size() + 1000, '\0');
  unsigned n = static_cast<unsigned>(packed.size());
  ASSERT_EQ(BZ2_bzBuffToBuffCompress(&packed[0], &n, const_cast<char *>(proof.data()),
                                     static_cast<unsigned>(proof.size()), 9, 0, 0),
            BZ_OK);
  packed.resize(n);
  write("p.bz2", packed);
  write("cut.bz2", packed.substr(0, packed.size() - 20));
  std::string xz_packed(lzma_stream_buffer_bound(proof.size()), '\0');
  size_t xz_size = 0;
  ASSERT_EQ(lzma_easy_buffer_encode(
                6, LZMA_CHECK_CRC64, nullptr,
                reinterpret_cast<const uint8_t *>(proof.data()), proof.size(),
                reinterpret_cast<uint8_t *>(&xz_packed[0]), &xz_size, xz_packed.size()),
            LZMA_OK);
  xz_packed.resize(xz_size);
  write("p.xz", xz_packed);
  ASSERT_EQ(run({"-o", path("plain"), data + "/kbkf_t2_T.qrp", formula}).status, 0);
  const std::string tmpdir = path("tmp");
  std::filesystem::create_directory(tmpdir);
  const std::string lost =
      "kelvorn WARNING: unable to create a temporary copy of the input "
      "in " +
      path("missing") +
      ": No such file or directory; the second pass decompresses "
      "the proof again\n";
  const struct {
    std::string tmpdir, proof, out;
    int status;
    bool piped; // on standard input
  } cases[] = {{tmpdir, "p.xz", "OK\n", 0, false},
               {tmpdir, "p.xz", "OK\n", 0, true},
               {path("missing"), "p.xz", lost + "OK\n", 0, false},
               {tmpdir, "p.bz2", "OK\n", 0, false},
               {tmpdir, "p.bz2", "OK\n", 0, true},
               {path("missing"), "p.bz2", lost + "OK\n", 0, false},
               {tmpdir, "cut.bz2",
                "ERROR: bzip2 input: unexpected end of the compressed data\n", 1, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tmpdir + " " + c.proof + (c.piped ? " piped" : ""));
    test_support::RunOptions options;
    options.cwd = dir;
    options.env = {"TMPDIR=" + c.tmpdir};
    const RunResult o =
        c.piped ? test_support::run_program(
                      "/bin/sh",
                      {"-c", "cat \"$3\" | \"$0\" -o \"$2\" - \"$1\"", KELVORN_BINARY,
                       formula, path("out"), path(c.proof)},
                      options)
                : test_support::run_kelvorn({"-o", path("out"), path(c.proof), formula},
                                            options);
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    EXPECT_EQ(o.status, c.status);
    for (const char *suffix : all_suffixes)
      if (o.status == 0)
        EXPECT_EQ(slurp(path("out") + suffix), slurp(path("plain") + suffix)) << suffix;
      else
        EXPECT_FALSE(file_exists(path("out") + suffix)) << suffix;
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
    EXPECT_EQ(temporary_files(), "");
  }
}

// A real trace of many bzip2 blocks, compressed by the bzip2 tool at levels
// 9 and 1, and as two streams one after the other (cat of two .bz2 files,
// split in the middle of a line), from a file and piped: each run's outputs
// are those of the plain trace, byte for byte.
TEST_F(CommandLine, Bzip2ProofOfManyBlocks) {
  const std::string real = std::string(KELVORN_SHARED_DIR) + "/corpus/real/b_bug8_T";
  if (!file_exists(real + ".qrp"))
    GTEST_SKIP() << "no " << real << ".qrp";
  const std::string formula = real + ".qdimacs";
  ASSERT_EQ(run({"-o", path("plain"), real + ".qrp", formula}).status, 0);
  const RunResult made = test_support::run_program(
      "/bin/sh",
      {"-c",
       "bzip2 -9c < \"$0.qrp\" > \"$1/p9.bz2\" && bzip2 -1c < \"$0.qrp\" > "
       "\"$1/p1.bz2\" && head -c 1234567 \"$0.qrp\" | bzip2 -1c > \"$1/two.bz2\" && "
       "tail -c +1234568 \"$0.qrp\" | bzip2 -9c >> \"$1/two.bz2\"",
       real, dir});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char *proof : {"p9.bz2", "p1.bz2", "two.bz2"})
    for (bool piped : {false, true}) {
      SCOPED_TRACE(std::string(proof) + (piped ? " piped" : ""));
      const RunResult o =
          piped ? test_support::run_program(
                      "/bin/sh", {"-c", "cat \"$3\" | \"$0\" -o \"$2\" - \"$1\"",
                                  KELVORN_BINARY, formula, path("out"), path(proof)})
                : run({"-o", path("out"), path(proof), formula});
      EXPECT_EQ(o.out, "OK\n");
      EXPECT_EQ(o.status, 0);
      for (const char *suffix : all_suffixes)
        EXPECT_TRUE(slurp(path("out") + suffix) == slurp(path("plain") + suffix))
            << suffix;
    }
}

// Compressed input is decompressed in a thread of its own where one can be
// started. A stack limit of 4 TB leaves no room for a thread's stack (its
// default size): the run then decompresses in its own thread, same outputs.
TEST_F(CommandLine, CompressedProofWithoutAThread) {
  const std::string data = KELVORN_TEST_DATA;
  const std::string proof = slurp(data + "/kbkf_t2_T.qrp");
  const std::string formula = data + "/kbkf_t2_T.qdimacs";
  gzFile packed = gzopen(path("p.gz").c_str(), "wb");
  ASSERT_NE(packed, nullptr);
  gzwrite(packed, proof.data(), static_cast<unsigned>(proof.size()));
  gzclose(packed);
  ASSERT_EQ(run({"-o", path("plain"), data + "/kbkf_t2_T.qrp", formula}).status, 0);
  RunResult o = test_support::run_program(
      "/bin/sh", {"-c", "ulimit -s 4000000000 && exec \"$0\" -o \"$1\" \"$2\" \"$3\"",
                  KELVORN_BINARY, path("packed"), path("p.gz"), formula});
  EXPECT_EQ(o.out, "OK\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  for (const char *suffix : all_suffixes)
    EXPECT_EQ(slurp(path("packed") + suffix), slurp(path("plain") + suffix)) << suffix;
  EXPECT_EQ(temporary_files(), "");
}

// The LRAT stage runs in several threads (the count of uses, the readers of
// the .cnf and .rup, the chains, the formatter and the writer of the proof);
// where none can be started, all its work is done in the run's own thread,
// with the same outputs.
TEST_F(CommandLine, LratProofWithoutThreads) {
  const std::string data = KELVORN_TEST_DATA;
  for (const char *trace : {"kbkf_t2_T", "eqneg_n4_TL", "paritytrue_n4_T"})
    for (const char *option : {"--lrat", "--lrat-binary"}) {
      SCOPED_TRACE(std::string(trace) + " " + option);
      const std::string proof = data + "/" + trace + ".qrp";
      const std::string formula = data + "/" + trace + ".qdimacs";
      ASSERT_EQ(run({"-o", path("threads"), option, "--delete", proof, formula}).status, 0);
      RunResult o = test_support::run_program(
          "/bin/sh",
          {"-c", "ulimit -s 4000000000 && exec \"$0\" -o \"$1\" \"$2\" --delete \"$3\" \"$4\"",
           KELVORN_BINARY, path("alone"), option, proof, formula});
      EXPECT_EQ(o.out, "OK\n");
      EXPECT_EQ(o.status, 0);
      for (const char *suffix : {".cnf", ".rup", ".grat", ".lrat"})
        EXPECT_EQ(slurp(path("alone") + suffix), slurp(path("threads") + suffix)) << suffix;
      EXPECT_FALSE(slurp(path("alone.lrat")).empty());
    }
  EXPECT_EQ(temporary_files(), "");
}

} // namespace

namespace {
// The proof's only line is the empty clause, clause 1 of the .cnf: the LRAT
// proof is the empty clause with that clause as its chain.
TEST_F(CommandLine, LratOptionsWriteTheProof) {
  write("p.qrp", valid_proof);
  write("f.qdimacs", valid_formula);
  struct Row {
    std::vector<std::string> options;
    std::string lrat;
  };
  const std::vector<Row> rows = {
      {{"--lrat"}, "2 0 1 0\n"},
      {{"--lrat", "--delete"}, "2 0 1 0\n"},
      {{"--lrat-binary"}, std::string("a\x04\0\x02\0", 5)},
      {{"--lrat", "--lrat-binary"}, std::string("a\x04\0\x02\0", 5)},
      {{"--lrat-binary", "--lrat"}, "2 0 1 0\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.options.back());
    std::vector<std::string> args = row.options;
    args.push_back("p.qrp");
    args.push_back("f.qdimacs");
    RunResult o = run(args);
    EXPECT_EQ(o.out, "OK\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(slurp(path("p.qrp.lrat")), row.lrat);
    std::remove(path("p.qrp.lrat").c_str());
  }
  // --delete alone rewrites the .rup (here empty) and writes no LRAT proof.
  RunResult o = run({"--delete", "p.qrp", "f.qdimacs"});
  EXPECT_EQ(o.out, "OK\n");
  EXPECT_FALSE(file_exists(path("p.qrp.lrat")));
  EXPECT_EQ(slurp(path("p.qrp.rup")), "");
}

// A failed run removes the LRAT proof only when it was asked to write one.
TEST_F(CommandLine, FailedTranslationRemovesTheLratProof) {
  write("p.qrp", proof_without_empty);
  write("f.qdimacs", formula_two_vars);
  write("p.qrp.lrat", "stale proof from an earlier run");
  RunResult o = run({"p.qrp", "f.qdimacs"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(file_exists(path("p.qrp.lrat")));
  o = run({"--lrat-binary", "p.qrp", "f.qdimacs"});
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(file_exists(path("p.qrp.lrat")));
}

// The LRAT proof and the deletions are made from the .cnf, .rup and .grat:
// those not chosen are made under temporary names and removed. The files
// kept are exactly the ones chosen (the LRAT proof with --lrat, or "lrat"
// in the list), byte for byte those of a run that keeps everything; nothing
// else is left, after a success or a failure. --delete without an LRAT proof
// writes only into the .rup, so it needs that one.
TEST_F(CommandLine, LratOptionsWithFewerOutputs) {
  const std::string data = KELVORN_TEST_DATA;
  const std::string proof = data + "/kbkf_t2_T.qrp",
                    formula = data + "/kbkf_t2_T.qdimacs";
  const struct {
    std::vector<std::string> options, full_run; // full_run: the same, all kept
    std::vector<std::string> kept;
  } rows[] = {
      {{"--outputs", "cnf", "--lrat"}, {"--lrat"}, {".cnf", ".lrat"}},
      {{"--outputs", "cnf,lrat"}, {"--lrat"}, {".cnf", ".lrat"}},
      {{"--lrat-binary", "--delete", "--outputs", "lrat"},
       {"--lrat-binary", "--delete"},
       {".lrat"}},
      {{"--outputs", "cnf,rup", "--delete"}, {"--delete"}, {".cnf", ".rup"}},
      {{"--outputs", "grat,lrat", "--delete"},
       {"--lrat", "--delete"},
       {".grat", ".lrat"}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.options));
    std::vector<std::string> full = {"-o", path("full")};
    full.insert(full.end(), row.full_run.begin(), row.full_run.end());
    full.push_back(proof);
    full.push_back(formula);
    ASSERT_EQ(run(full).status, 0);
    std::vector<std::string> args = {"-o", path("out")};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(proof);
    args.push_back(formula);
    RunResult o = run(args);
    EXPECT_EQ(o.out, "OK\n");
    EXPECT_EQ(o.status, 0);
    for (const char *suffix : {".cnf", ".rup", ".grat", ".qrat", ".cert", ".lrat"}) {
      const bool kept =
          std::find(row.kept.begin(), row.kept.end(), suffix) != row.kept.end();
      EXPECT_EQ(file_exists(path("out") + suffix), kept) << suffix;
      if (kept) {
        EXPECT_EQ(slurp(path("out") + suffix), slurp(path("full") + suffix)) << suffix;
      }
      std::remove((path("out") + suffix).c_str());
      std::remove((path("full") + suffix).c_str());
    }
    EXPECT_EQ(temporary_files(), "");
    // A failed run leaves nothing either.
    write("bad.qrp", proof_without_empty);
    write("bad.qdimacs", formula_two_vars);
    args.resize(args.size() - 2);
    args.push_back(path("bad.qrp"));
    args.push_back(path("bad.qdimacs"));
    o = run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(any_output_file("out"));
    EXPECT_FALSE(file_exists(path("out.lrat")));
    EXPECT_EQ(temporary_files(), "");
  }
  RunResult o = run({"--outputs", "cnf", "--delete", proof, formula});
  EXPECT_EQ(o.out, option_error("--delete writes its deletions into the LRAT proof and "
                                "the .rup: it needs --lrat, --lrat-binary or the output "
                                "rup"));
  EXPECT_EQ(o.status, 1);
}

// The LRAT stage keeps tables by variable: a tiny trace with a huge variable
// number is refused before the translation, one just above the limit once
// the .cnf (with the fresh variables above it) is known. Nothing is kept.
TEST_F(CommandLine, LratOptionsRefuseHugeVariables) {
  const struct {
    const char *variable;
    std::string out;
  } rows[] = {
      {"1000000000", "ERROR: --lrat, --lrat-binary and --delete take variables up to "
                     "67108863, the formula and proof have 1000000000\n"},
      {"67108863", "ERROR: the LRAT proof takes variables up to 67108863, the .cnf has "
                   "67108865\n"},
  };
  for (const auto &row : rows) {
    const std::string v = row.variable;
    write("h.qdimacs",
          "p cnf " + v + " 2\na 1 0\ne " + v + " 0\n1 " + v + " 0\n1 -" + v + " 0\n");
    write("h.qrp", "p qrp " + v + " 2\na 1 0\ne " + v + " 0\n1 1 " + v + " 0 0\n2 1 -" +
                       v + " 0 0\n3 0 2 1 0\nr UNSAT\n");
    for (const char *option : {"--lrat", "--lrat-binary", "--delete"}) {
      SCOPED_TRACE(v + " " + option);
      const RunResult o = run({option, "h.qrp", "h.qdimacs"});
      EXPECT_EQ(o.out, row.out);
      EXPECT_EQ(o.err, "FAIL\n");
      EXPECT_EQ(o.status, 1);
      for (const char *suffix : {".rup", ".grat", ".cert", ".cnf", ".lrat"})
        EXPECT_FALSE(file_exists(path(std::string("h.qrp") + suffix))) << suffix;
      EXPECT_EQ(temporary_files(), "");
    }
  }
}

} // namespace
