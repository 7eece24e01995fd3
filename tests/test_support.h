// Helpers shared by the test programs: files, scratch directories, running
// the kelvorn binary and the independent checker, and the texts the command
// line prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output_files.h"

namespace test_support {

/*------------------------------------------------------------------------*/
// Files and directories.

// The whole content of a file, byte for byte ("" when it cannot be read).
inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` as the whole content of the file, byte for byte.
inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  EXPECT_TRUE(out) << "cannot write " << path;
}

// What an output of a run still in progress holds: it stands under a
// temporary name until the run commits it.
inline std::string slurp_output(const std::string &name) {
  return slurp(output_files::where(name));
}

// Collects what the code under test prints on standard output.
class CoutCapture {
  std::ostringstream text;
  std::streambuf *saved;

public:
  CoutCapture() : saved(std::cout.rdbuf(text.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(saved); }
  std::string str() const { return text.str(); }
};

// A fresh directory for each test, removed with all it holds afterwards.
// The name is unique, so that test programs of several build trees can run
// at the same time.
class ScratchDirTest : public ::testing::Test {
protected:
  std::string dir;

  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kelvorn_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
};

// The same for each case of a table.
template <class Case>
class ScratchDirParamTest : public ScratchDirTest,
                            public ::testing::WithParamInterface<Case> {};

/*------------------------------------------------------------------------*/
// Running programs.

struct RunResult {
  int status = -1; // the exit status; -1 when the program did not exit
  std::string out, err;
};

struct RunOptions {
  std::string cwd;              // working directory of the run ("": this one)
  std::vector<std::string> env; // NAME=VALUE entries added to the environment
  size_t address_space = 0;     // limit of the run's address space in bytes (0: none)
  size_t file_size = 0;         // limit of the size of each file it writes (0: none)
};

// The rest of a file opened for reading and writing, from its start.
inline std::string read_back(std::FILE *file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, n);
  std::fclose(file);
  return text;
}

// Runs `program` with exactly these arguments (no shell in between) and
// collects its exit status, standard output and standard error.
inline RunResult run_program(const std::string &program,
                             const std::vector<std::string> &args,
                             const RunOptions &options = {}) {
  RunResult result;
  std::FILE *out = std::tmpfile(), *err = std::tmpfile();
  if (!out || !err) {
    ADD_FAILURE() << "no temporary files for the output of " << program;
    return result;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0)
      _exit(127);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
      _exit(127);
    for (const std::string &entry : options.env) {
      const size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    if (options.address_space) {
      const rlimit limit = {options.address_space, options.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(127);
    }
    if (options.file_size) {
      const rlimit limit = {options.file_size, options.file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(127);
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0)
    ADD_FAILURE() << "cannot start " << program;
  else if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  result.out = read_back(out);
  result.err = read_back(err);
  return result;
}

// Runs the kelvorn binary of this build tree.
inline RunResult run_kelvorn(const std::vector<std::string> &args,
                             const RunOptions &options = {}) {
  return run_program(KELVORN_BINARY, args, options);
}

// The independent checker's verdict on the outputs written for `proof`
// (its .cnf, .rup and .grat): "valid" when it accepts them, else its exit
// status and everything it printed.
inline std::string grat_verdict(const std::string &proof) {
  const RunResult run =
      run_program(GRAT_CHECK_BINARY, {proof + ".cnf", proof + ".rup", proof + ".grat"});
  if (run.status == 0 && run.out == "valid\n" && run.err.empty())
    return "valid";
  return "exit status " + std::to_string(run.status) + ": " + run.out + run.err;
}

/*------------------------------------------------------------------------*/
// Texts of the command line.

// The usage text, line by line, with its blanks and tabs spelled out.
inline const std::string usage =
    std::string("USAGE: kelvorn [-v[v[v]]] [-q] [--core] qrp [qdimacs]\n") + "\t\t\n" +
    "\t\t-v" + std::string(7, ' ') + "increases verbosity\n" + "\t\t-q" +
    std::string(7, ' ') + "turns off all output\n" + "\t\t--core" + std::string(3, ' ') +
    "extracts the core proof into <qrp>.core\n" + "\t\t\n" +
    "\t\tif no qrp file is given, it is assumed that qrp=<qdimacs>.qrp\n";

inline const std::string no_formula =
    "kelvorn WARNING: No formula file, will check the proof for internal consistency\n";

} // namespace test_support
