// Helpers shared by the test programs.
#pragma once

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

} // namespace test_support
