// Assembly of the .cnf file: the formula part (the matrix as it stands, or
// for a proof of truth its clauses behind selectors, or the proof's own
// axioms) followed by the certificate.
#include <cassert>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "number_format.h"
#include "number_parse.h"
#include "proof_translator.h"
#include "qdimacs_lines.h"

namespace {

// The clause count C of the problem line "p cnf V C" after the comments; 0
// when the certificate has none.
int read_certificate_clause_count(std::istream &cert) {
  std::string line;
  while (std::getline(cert, line)) {
    if (!line.empty() && line[0] == 'c')
      continue;
    const char *p = line.data(), *end = p + line.size();
    p += line.size() < 6 ? line.size() : 6;
    int variables = 0, count = 0;
    if (parse_int(p, end, variables))
      parse_int(p, end, count);
    return count;
  }
  return 0;
}

// A clause line that any DIMACS reader takes for the clause the matrix holds:
// numbers in range, separated by blanks ("1-2" reads as 1 and -2 here), no
// sign '+', ended by a 0 with only blanks after it.
bool is_plain_clause_line(const std::string &line) {
  const char *p = line.data(), *end = p + line.size();
  if (std::memchr(p, '+', line.size()))
    return false;
  int lit;
  while (parse_int(p, end, lit)) {
    if (p < end && !is_blank_char(*p))
      return false;
    if (lit == 0)
      return skip_blanks(p, end) == end;
  }
  return false;
}

// Copies the rest of `in` in large blocks; a last line without its line end
// gets one, as a line-by-line copy would write it.
void copy_remaining_lines(std::istream &in, OutputBuffer &out) {
  static constexpr size_t block = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[block]);
  char last = '\n';
  while (in) {
    in.read(buffer.get(), block);
    std::streamsize n = in.gcount();
    if (n <= 0)
      break;
    out.write(buffer.get(), static_cast<size_t>(n));
    last = buffer[n - 1];
  }
  if (last != '\n')
    out.put('\n');
}

} // namespace

bool ProofTranslator::combine(const std::string &formula, const std::string &cert,
                              const std::string &output) {
  std::ifstream in(formula), cert_in(cert);
  CNFCircuit out(output);
  int n = read_certificate_clause_count(cert_in);
  OutputBuffer &os = out.stream();
  std::string line;
  std::vector<int> lits, negated_selectors;
  size_t next_selector = 0;
  for (bool have = skip_formula_header(in, line); have;
       have = static_cast<bool>(std::getline(in, line))) {
    if (is_blank_line(line))
      continue;
    if (!sat_proof) {
      // Any other line is written as the clause the matrix holds for it: a
      // copy of a missing 0, a second clause after the 0, an out-of-range
      // number or a stray token would make the file disagree with the
      // clause ids of the proof.
      if (is_plain_clause_line(line)) {
        os.write(line.data(), line.size());
        os.put('\n');
      } else {
        lits.clear();
        read_clause_literals(line, lits);
        os.write_literals(lits.begin(), lits.end());
        os.write("0\n", 2);
      }
      n++;
      continue;
    }
    assert(next_selector < clause_selectors.size());
    if (next_selector == clause_selectors.size())
      break; // the formula changed since it was read
    int s = clause_selectors[next_selector++];
    lits.clear();
    read_clause_literals(line, lits);
    out.or_gate(s, lits);
    negated_selectors.push_back(-s);
  }
  if (sat_proof) {
    char text[16];
    for (int s : negated_selectors) {
      char *e = format_int(text, s);
      *e++ = ' ';
      os.write(text, e - text);
    }
    os.write(" 0\n", 3);
    n++;
  }
  copy_remaining_lines(cert_in, os);
  out.clause_count += n;
  out.close_circuit(max_var);
  return out.good() && !in.bad() && !cert_in.bad();
}

bool ProofTranslator::combine_internal(const std::string &cert,
                                       const std::string &output) {
  OutputBuffer out(output);
  std::ifstream cert_in(cert);
  int certificate_clauses = read_certificate_clause_count(cert_in);
  out << "p cnf " << max_var << " "
      << std::to_string(static_cast<int64_t>(internal_axioms.size()) +
                        certificate_clauses)
      << "\n";
  for (uint32_t id : internal_axioms) {
    auto it = clauses.find(id);
    if (it != clauses.end())
      out.write_literals(it->second.begin(), it->second.end());
    out.write("0\n", 2);
  }
  copy_remaining_lines(cert_in, out);
  out.close();
  return out.good() && !cert_in.bad();
}
