// What the tests of the independent checkers share: a scratch directory per
// test and a run of a checker with its exit status and output.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

struct CheckerResult {
  int status;
  std::string output;
};

template <class Base = ::testing::Test> class CheckerTest : public Base {
protected:
  std::string dir;

  void SetUp() override {
    char pattern[] = "/tmp/checker_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  std::string path(const char *name) const { return dir + "/" + name; }
  void write_text(const char *name, const std::string &text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // Runs `checker` with the arguments (through the shell).
  CheckerResult run_checker(const char *checker, const std::string &args) const {
    const std::string out = path("out.txt");
    const int rc =
        std::system((std::string(checker) + " " + args + " >" + out + " 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text.str()};
  }
};
