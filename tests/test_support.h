// Helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace test_support {

// The whole content of a file, byte for byte ("" when it cannot be read).
inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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

} // namespace test_support
