// Reading the QDIMACS formula, once: its bytes are held in formula_text, and
// both the check (matrix, formula_prefix) and the .cnf's formula part
// (assemble.cpp) are taken from them, so that they cannot differ even when
// the file changes or is a pipe that can be read only once.
//
// The layout: comment lines and blank lines anywhere; one problem line
// "p cnf V C" before anything else; the quantifier lines; then the clauses,
// each the literals up to its 0 wherever the line breaks fall. Blanks may
// stand before the first token of any line. Anything else ends the run with
// a message naming the line. A variable above V, or more
// or fewer clauses than C, is read as written, with a warning.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "input_source.h"
#include "proof_translator.h"
#include "qdimacs_scanner.h"

namespace {

// The whole input (decompressed; "-" is standard input), followed by a '\0'
// that is not part of it. Read in one piece when the size is known, else in
// growing pieces (a pipe, a compressed file).
bool read_whole_file(const std::string &path, std::unique_ptr<char[]> &data, size_t &size,
                     std::string &error_text) {
  Input input;
  // A file that cannot be opened needs no more words than the caller's; a
  // compressed one can fail while it is opened too, for its decompression
  // runs ahead in a thread of its own and may meet a fault early: its reason
  // is the same as if met later.
  if (!input.open(path)) {
    if (input.compression() != Compression::none)
      error_text = input.error();
    return false;
  }
  std::istream &in = input.stream();
  std::error_code error;
  size_t capacity = 1 << 16;
  if (input.compression() == Compression::none && is_regular_input(path))
    capacity = std::max<size_t>(capacity, std::filesystem::file_size(path, error) + 1);
  data.reset(new char[capacity + 1]);
  size = 0;
  for (;;) {
    in.read(data.get() + size, static_cast<std::streamsize>(capacity - size));
    size += static_cast<size_t>(in.gcount());
    if (size < capacity)
      break;
    std::unique_ptr<char[]> larger(new char[2 * capacity + 1]);
    std::memcpy(larger.get(), data.get(), size);
    data.swap(larger);
    capacity *= 2;
  }
  data[size] = '\0';
  error_text = input.error();
  return error_text.empty() && !in.bad();
}

const char *line_end_of(const char *p, const char *end) {
  const void *nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
  return nl ? static_cast<const char *>(nl) : end;
}

const char *skip_token_blanks(const char *p, const char *end) {
  while (p < end && is_token_blank(*p))
    p++;
  return p;
}

// "p cnf V C" with V and C below 2^31, blanks between and after.
bool read_problem_line(const char *p, const char *end, uint64_t &variables,
                       uint64_t &clauses) {
  if (end - p < 5 || (p[1] != ' ' && p[1] != '\t'))
    return false;
  p = skip_token_blanks(p + 1, end);
  if (end - p < 4 || std::memcmp(p, "cnf", 3) != 0 || !is_token_blank(p[3]))
    return false;
  p += 3;
  for (uint64_t *value : {&variables, &clauses}) {
    p = skip_token_blanks(p, end);
    bool negative;
    if (p == end || !read_number_token(p, end, negative, *value) || negative ||
        *value > INT_MAX)
      return false;
  }
  return skip_token_blanks(p, end) == end;
}

} // namespace

void ProofTranslator::report_formula_error(uint64_t line, const char *what,
                                           const std::string &detail) {
  std::cout << "ERROR: formula line " << line << ": " << what << detail << "\n";
}

bool ProofTranslator::read_qdimacs() {
  if (formula_file.empty()) {
    formula_given = false;
    return true;
  }
  size_t size = 0;
  std::string input_error;
  if (!read_whole_file(formula_file, formula_text, size, input_error)) {
    std::cout << "ERROR: unable to read the formula file " << formula_file << "\n";
    if (!input_error.empty())
      std::cout << input_error << "\n";
    return false;
  }
  formula_text_size = size;
  const char *const text = formula_text.get(), *const end = text + size;
  const char *p = text;
  uint64_t line = 1;
  auto next_line = [&](const char *line_end) {
    p = line_end == end ? end : line_end + 1;
    line++;
  };

  // Up to the problem line.
  uint64_t header_variables = 0, header_clauses = 0, problem_line = 0;
  for (;;) {
    const char *line_end = line_end_of(p, end);
    const char *first = skip_token_blanks(p, line_end);
    if (p == end || (first != line_end && *first != 'c' && *first != 'p')) {
      report_formula_error(line, "expected the problem line \"p cnf <variables> "
                                 "<clauses>\"");
      return false;
    }
    if (first != line_end && *first != 'c') {
      if (!read_problem_line(first, line_end, header_variables, header_clauses)) {
        report_formula_error(line, "malformed problem line, expected \"p cnf "
                                   "<variables> <clauses>\"");
        return false;
      }
      problem_line = line;
      formula_header_variables = header_variables;
      formula_header_clauses = header_clauses;
      next_line(line_end);
      break;
    }
    next_line(line_end);
  }

  // The quantifier lines. Adjacent blocks of one kind form one block, and a
  // line without variables opens none.
  int top = 0, first_above = 0;
  uint64_t first_above_line = 0;
  auto raise_top = [&](int v, uint64_t at) {
    if (v > top) {
      if (!first_above && static_cast<uint64_t>(v) > header_variables) {
        first_above = v;
        first_above_line = at;
      }
      top = v;
    }
  };
  std::vector<int> vars;
  std::string detail;
  while (p < end) {
    const char *line_end = line_end_of(p, end);
    const char *first = skip_token_blanks(p, line_end);
    if (first == line_end || *first == 'c') {
      next_line(line_end);
      continue;
    }
    if (*first == 'p') {
      report_formula_error(line, "a second problem line");
      return false;
    }
    if (*first != 'a' && *first != 'e')
      break;
    vars.clear();
    if (const char *what = read_quantifier_line(first, line_end, vars, detail)) {
      report_formula_error(line, what, detail);
      return false;
    }
    const bool universal = *first == 'a';
    if (!vars.empty() &&
        (formula_prefix.empty() || formula_prefix.back().universal != universal))
      formula_prefix.push_back(QuantifierBlock{universal, {}});
    for (int v : vars) {
      if (formula_quantifiers.find(v)) {
        report_formula_error(
            line,
            ("variable " + std::to_string(v) + " quantified a second time").c_str());
        return false;
      }
      qdata &q = formula_quantifiers[v];
      q.depth = static_cast<unsigned>(formula_prefix.size());
      q.universal = universal;
      formula_prefix.back().variables.push_back(v);
      raise_top(v, line);
    }
    next_line(line_end);
  }

  // The clauses. Variables in no quantifier line are free: they enter
  // formula_quantifiers at depth 0.
  // Every clause takes two bytes at least ("0" and a blank), so the text
  // bounds what the problem line may claim.
  matrix.reserve(std::min<uint64_t>(header_clauses, static_cast<uint64_t>(end - p) / 2));
  const char *const clauses_begin = p;
  ClauseScanner scanner(p, end, p, line);
  std::vector<int> lits;
  while (scanner.next(lits)) {
    for (int lit : lits) {
      const int v = lit < 0 ? -lit : lit;
      raise_top(v, scanner.clause_line_number());
      if (!formula_quantifiers.find(v)) {
        formula_quantifiers[v];
        formula_free_variables.push_back(v);
      }
    }
    matrix.emplace_back(lits);
  }
  if (scanner.fault()) {
    report_formula_error(scanner.fault_line(), scanner.fault(), scanner.fault_detail());
    return false;
  }
  std::sort(formula_free_variables.begin(), formula_free_variables.end());
  formula_clauses_offset = static_cast<size_t>(clauses_begin - text);
  formula_clauses_line = line;
  // A term proof's formula part is made from the matrix, kept as read.
  if (sat_proof) {
    formula_text.reset();
    formula_text_size = formula_clauses_offset = 0;
  }
  if (top > max_var)
    max_var = top;

  if (verbosity >= 0) {
    if (first_above)
      std::cout << "WARNING: formula line " << first_above_line << ": variable "
                << first_above << " above the variable count " << header_variables
                << " of the problem line\n";
    if (matrix.size() != header_clauses)
      std::cout << "WARNING: formula line " << problem_line
                << ": the problem line announces " << header_clauses
                << " clauses, the formula has " << matrix.size() << "\n";
  }
  return true;
}
