// Assembly of the .cnf file: the formula part (the matrix as it stands, or
// for a proof of truth its clauses behind selectors, or the proof's own
// axioms) followed by the certificate.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "number_format.h"
#include "number_parse.h"
#include "proof_translator.h"
#include "qdimacs_scanner.h"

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

// The formula part comes from the formula's text as it was read for the
// check: a clause alone on its line is that line, byte for byte; any other
// (several on a line, one over several lines) is written as its literals as
// read, one clause per line. A term proof encodes the clauses of the matrix
// itself, which are kept as read for it.
bool ProofTranslator::combine(const std::string &cert, const std::string &output,
                              OutputKind kind) {
  std::ifstream cert_in(cert);
  CNFCircuit out(output, kind);
  int n = read_certificate_clause_count(cert_in);
  OutputBuffer &os = out.stream();
  if (!sat_proof) {
    const char *const text = formula_text.get();
    const char *const begin = text + formula_clauses_offset;
    ClauseScanner scanner(begin, text + formula_text_size, begin, formula_clauses_line);
    std::vector<int> lits;
    size_t clauses = 0;
    while (scanner.next(lits)) {
      if (scanner.alone_on_its_line()) {
        const char *line = scanner.clause_line_begin();
        os.write(line, static_cast<size_t>(scanner.clause_line_end() - line));
        os.put('\n');
      } else {
        os.write_literals(lits.begin(), lits.end());
        os.write("0\n", 2);
      }
      clauses++;
    }
    if (scanner.fault() || clauses != matrix.size())
      internal_error("the formula part would not hold the clauses of the matrix");
    n += static_cast<int>(clauses);
  } else {
    // The proof names these clauses by the ids of the selector gates as
    // gate_ids_after lays them out (write_tautology_lemmas, axioms.cpp).
    bool ids_kept = clause_selectors.size() == matrix.size();
    int before = 0;
    for (size_t i = 0; i < matrix.size() && i < clause_selectors.size(); i++) {
      const OrGateIds gate = out.or_gate(clause_selectors[i], matrix[i]);
      ids_kept &= gate.first == gate_ids_after<OrGateIds>(before, matrix[i].size()).first;
      before = gate.last();
    }
    if (!ids_kept)
      internal_error("the selector gates of the formula part would not have the ids "
                     "the proof names them by");
    char text[16];
    for (int s : clause_selectors) {
      char *e = format_int(text, -s);
      *e++ = ' ';
      os.write(text, e - text);
    }
    os.write(" 0\n", 3);
    n++;
  }
  copy_remaining_lines(cert_in, os);
  out.clause_count += n;
  out.close_circuit(max_var);
  return out.good() && !cert_in.bad();
}

bool ProofTranslator::combine_internal(const std::string &cert, const std::string &output,
                                       OutputKind kind) {
  OutputBuffer out(output, kind);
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
