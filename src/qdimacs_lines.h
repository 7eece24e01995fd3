// The lines of a QDIMACS file as the formula reader and the .cnf assembly
// both see them.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "literal_list.h"
#include "number_parse.h"

// Comments, the problem line and the prefix. The formula reader and the
// assembly skip exactly these lines, so that the clause lines the assembly
// copies are the clauses the matrix holds, one for one.
inline bool is_formula_header_line(const std::string &line) {
  if (line.empty())
    return false;
  char c = line[0];
  return c == 'c' || c == 'p' || c == 'a' || c == 'e';
}

// Reads lines up to the first clause line, which is left in `line`.
inline bool skip_formula_header(std::istream &in, std::string &line) {
  while (std::getline(in, line))
    if (!is_formula_header_line(line))
      return true;
  return false;
}

inline bool is_blank_line(const std::string &line) {
  const char *end = line.data() + line.size();
  return skip_blanks(line.data(), end) == end;
}

inline void read_clause_literals(const std::string &line, std::vector<int> &lits) {
  const char *p = line.data(), *end = p + line.size();
  bool increasing;
  read_literals(p, end, lits, increasing);
}
