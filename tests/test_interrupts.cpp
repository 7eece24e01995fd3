// Runs that end before their work is done: a signal in the middle of a
// large translation, a memory limit, an endless line, a binary file as the
// proof. Each must end with its message and exit status and leave no
// output, no temporary file and no spill file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

class Interrupted : public test_support::ScratchDirTest {
protected:
  // The names in the scratch directory.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
      names.insert(entry.path().filename().string());
    return names;
  }
  struct FailingRun {
    std::vector<std::string> args;
    const char *message; // in standard output
  };
  // Runs kelvorn, which must fail with the message and leave exactly `left`
  // in the directory.
  void expect_failure(const FailingRun &c, const std::set<std::string> &left,
                      const test_support::RunOptions &options = {}) const {
    SCOPED_TRACE(c.args.back());
    const test_support::RunResult run = test_support::run_kelvorn(c.args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "FAIL\n");
    EXPECT_EQ(files(), left);
  }
  // A file of `size` zero bytes without a line end, which takes no disk.
  std::string endless_line(const std::string &name, uintmax_t size) const {
    const std::string file = path(name);
    test_support::write_file(file, "");
    fs::resize_file(file, size);
    return file;
  }
};

/*------------------------------------------------------------------------*/
// Signals sent to a real run in the middle of its work.

// A refutation of 400000 chain steps (2 million proof lines), long enough
// to be caught while its outputs are being written.
bool make_load_trace(const std::string &stem) {
  const std::string cmd = "python3 " KELVORN_SOURCE_DIR
                          "/scripts/gen_load_trace.py --steps 400000 -o " +
                          stem;
  return std::system(cmd.c_str()) == 0;
}

// The temporary file of an output that has received its first block: the
// run is in the middle of its second pass.
bool writing_outputs(const std::string &dir) {
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
        fs::file_size(entry.path(), error) > 0)
      return true;
  }
  return false;
}

struct SignalCase {
  const char *name;
  int signal;
  int status;
};

class Signals : public Interrupted, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, EndTheRunAndLeaveNoFile) {
  ASSERT_TRUE(make_load_trace(path("load"))) << "scripts/gen_load_trace.py failed";
  const std::string proof = path("load.qrp"), formula = path("load.qdimacs");
  const std::string out = path("stdout"), err = path("stderr");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
      _exit(127);
    execl(KELVORN_BINARY, KELVORN_BINARY, "--core", proof.c_str(), formula.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!writing_outputs(dir) && std::chrono::steady_clock::now() < give_up)
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
  ASSERT_FALSE(ended) << "the run ended before it was signalled";
  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  EXPECT_EQ(test_support::slurp(out), "kelvorn: interrupted\n");
  EXPECT_EQ(test_support::slurp(err), "FAIL\n");
  EXPECT_EQ(files(),
            (std::set<std::string>{"load.qrp", "load.qdimacs", "stdout", "stderr"}));
}

INSTANTIATE_TEST_SUITE_P(, Signals,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, 130},
                                           SignalCase{"SIGTERM", SIGTERM, 143},
                                           SignalCase{"SIGHUP", SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) {
                           return std::string(info.param.name);
                         });

// A reader of standard output gone before "OK" is printed: the outputs were
// committed, so the run succeeds and they stay.
TEST_F(Interrupted, ClosedStandardOutputAfterTheCommit) {
  const std::string proof = path("p.qrp"), formula = path("p.qdimacs");
  fs::copy_file(KELVORN_SOURCE_DIR "/tests/data/kbkf_t2_T.qrp", proof);
  fs::copy_file(KELVORN_SOURCE_DIR "/tests/data/kbkf_t2_T.qdimacs", formula);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (dup2(ends[1], 1) < 0)
      _exit(127);
    execl(KELVORN_BINARY, KELVORN_BINARY, proof.c_str(), formula.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const char *suffix : {".cnf", ".rup", ".grat", ".qrat", ".cert"})
    EXPECT_TRUE(fs::exists(proof + suffix)) << suffix;
}

// Standard output that takes nothing (/dev/full) or is closed: the verdict
// and the messages are lost, so no run ends with the status of success;
// the reason goes to standard error, and the committed outputs stay. A
// closed standard output is no descriptor for an output file to take: the
// messages of -vvv went into the .rup.
TEST_F(Interrupted, StandardOutputThatCannotBeWritten) {
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  const std::string proof = path("p.qrp"), formula = path("f.qdimacs");
  test_support::write_file(proof,
                           "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n");
  test_support::write_file(formula, "p cnf 1 2\ne 1 0\n1 0\n-1 0\n");
  const std::string other = path("other.qdimacs");
  test_support::write_file(other, "p cnf 1 1\ne 1 0\n1 0\n");
  const std::string lost =
      "ERROR: cannot write to standard output: No space left on device\n";
  const std::string closed =
      "ERROR: cannot write to standard output: Bad file descriptor\n";
  const struct {
    const char *redirection;
    std::vector<std::string> args;
    int status;
    std::string err; // a prefix of standard error
    bool outputs;    // committed and valid
  } cases[] = {
      {">/dev/full", {proof, formula}, 1, lost, true},
      // The statistics fill the buffer and are written before the end.
      {">/dev/full", {"-vvv", proof, formula}, 1, lost, true},
      {">/dev/full", {"-q", proof, formula}, 0, "", true},
      {">/dev/full", {proof, other}, 1, "FAIL\n" + lost, false},
      {">/dev/full", {"-h"}, 1, lost, false},
      {">/dev/full", {"--no-such-option"}, 1, lost, false},
      {">&-", {"-vvv", proof, formula}, 1, closed, true},
      {">&-", {"-q", proof, formula}, 0, "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.redirection) + " " + c.args[0]);
    for (const char *suffix : {".cnf", ".rup", ".grat", ".qrat", ".cert"})
      fs::remove(proof + suffix);
    std::vector<std::string> args = {
        "-c", std::string("exec \"$0\" \"$@\" ") + c.redirection, KELVORN_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test_support::RunResult run = test_support::run_program("/bin/sh", args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(run.out, "");
    if (c.outputs) {
      EXPECT_EQ(test_support::grat_verdict(proof), "valid");
    } else {
      EXPECT_FALSE(fs::exists(proof + ".cnf"));
    }
  }
}

/*------------------------------------------------------------------------*/
// Memory and endless lines.

// Under a memory limit (ulimit -v) a line that outgrows it, or a formula too
// large to hold, ends the run with what was being read.
TEST_F(Interrupted, MemoryLimit) {
  if (address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit leaves";
  const std::string proof = path("p.qrp"), formula = path("p.qdimacs");
  fs::copy_file(KELVORN_TEST_DATA "/kbkf_t2_T.qrp", proof);
  fs::copy_file(KELVORN_TEST_DATA "/kbkf_t2_T.qdimacs", formula);
  const std::string long_proof = endless_line("long.qrp", 200u << 20);
  const std::string long_formula = endless_line("long.qdimacs", 200u << 20);
  const FailingRun cases[] = {
      {{long_proof},
       "ERROR: out of memory while reading the DAG structure of the proof\n"},
      {{proof, long_formula}, "ERROR: out of memory while reading the formula\n"},
  };
  test_support::RunOptions options;
  options.address_space = size_t(96) << 20;
  const std::set<std::string> inputs = files();
  for (const FailingRun &c : cases)
    expect_failure(c, inputs, options);
}

// A bzip2 proof of many blocks, at levels 1 and 9, under address-space
// limits from too small to enough: every run either ends with the plain
// run's outputs or fails with "out of memory" and status 1, never with a
// crash; and it fails only where the same run on one processor (the plain
// decompressor, no decoding threads) fails as well: blocks decoded ahead
// must not take memory the translation needs.
TEST_F(Interrupted, Bzip2ProofUnderAMemoryLimit) {
  if (address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit leaves";
  const std::string real = std::string(KELVORN_SHARED_DIR) + "/corpus/real/b_bug8_T";
  if (!fs::exists(real + ".qrp"))
    GTEST_SKIP() << "no " << real << ".qrp";
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed))
    cpu++;
  ASSERT_EQ(
      test_support::run_kelvorn({"-o", path("plain"), real + ".qrp", real + ".qdimacs"})
          .status,
      0);
  for (const char *level : {"-1", "-9"}) {
    const test_support::RunResult made =
        test_support::run_program("/bin/sh", {"-c", "bzip2 $0 -c < \"$1.qrp\" > \"$2\"",
                                              level, real, path("p.bz2")});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> args = {"-q", "-o", path("out"), path("p.bz2"),
                                           real + ".qdimacs"};
    std::vector<std::string> on_one = {"-c", std::to_string(cpu), KELVORN_BINARY};
    on_one.insert(on_one.end(), args.begin(), args.end());
    for (size_t megabytes : {30, 35, 40, 45, 60, 80, 100, 150, 200, 400}) {
      SCOPED_TRACE(std::string("bzip2 ") + level + ", " + std::to_string(megabytes) +
                   " MB");
      test_support::RunOptions options;
      options.address_space = megabytes << 20;
      const int alone =
          test_support::run_program("/usr/bin/taskset", on_one, options).status;
      const test_support::RunResult o = test_support::run_kelvorn(args, options);
      if (o.status == 0) {
        for (const char *suffix : {".cnf", ".rup", ".grat", ".qrat", ".cert"})
          EXPECT_TRUE(test_support::slurp(path("out") + suffix) ==
                      test_support::slurp(path("plain") + suffix))
              << suffix;
      } else {
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        EXPECT_NE(o.out.find("out of memory"), std::string::npos) << o.out << o.err;
        EXPECT_NE(alone, 0) << "succeeds on one processor";
      }
      // Enough for the run.
      EXPECT_TRUE(megabytes < 400 || o.status == 0);
    }
  }
}

// A line longer than the limit is a syntax error before its buffer grows
// further: the default limit, and one given with --max-line-length.
TEST_F(Interrupted, EndlessLine) {
  const std::string proof = endless_line("p.qrp", 300u << 20);
  const FailingRun cases[] = {
      {{proof},
       "Zorv-proof syntax error: line 1 is longer than 268435456 bytes (the limit "
       "set by --max-line-length)\n"},
      {{"--max-line-length", "1000", proof},
       "Zorv-proof syntax error: line 1 is longer than 1000 bytes (the limit set by "
       "--max-line-length)\n"},
  };
  // Refused before any proof line was translated: nothing is left.
  for (const FailingRun &c : cases)
    expect_failure(c, {"p.qrp"});
  // A comment line and a result line are bounded alike.
  for (const char *text :
       {"c 123456789\np qrp 1 1\n", "p qrp 1 1\n1 0 0\nr 123456789\n"}) {
    test_support::write_file(path("q.qrp"), text);
    const test_support::RunResult run =
        test_support::run_kelvorn({"--max-line-length", "10", path("q.qrp")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("syntax error: line "), std::string::npos) << run.out;
  }
  for (const char *bad : {"0", "-1", "12x", "", "99999999999999"}) {
    const test_support::RunResult run =
        test_support::run_kelvorn({"--max-line-length", bad, proof});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("kelvorn ERROR: --max-line-length takes", 0), 0u) << run.out;
  }
}

// A binary file as the proof: the message shows at most a few hundred bytes
// of the offending line, escaped, with its line number.
TEST_F(Interrupted, BinaryProof) {
  std::string bytes = "1 0 0\n";
  uint64_t state = 7;
  for (int i = 0; i < 100000; i++) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const char c = static_cast<char>(state >> 56);
    bytes += c == '\n' ? '\x1b' : c;
  }
  test_support::write_file(path("b.qrp"), bytes);
  const test_support::RunResult run = test_support::run_kelvorn({path("b.qrp")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("(offending line 2 shown below)\n"), std::string::npos)
      << run.out;
  EXPECT_LT(run.out.size(), 1200u);
  for (char c : run.out)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
  EXPECT_NE(run.out.find("...\n"), std::string::npos) << run.out;
}

} // namespace
