// Reading the QDIMACS formula: its clause lines, in file order.
#include <fstream>

#include "proof_translator.h"
#include "qdimacs_lines.h"

std::vector<std::vector<int>> ProofTranslator::read_qdimacs() {
  std::vector<std::vector<int>> result;
  std::ifstream in(formula_file);
  if (formula_file.empty() || !in.good()) {
    formula_given = false;
    return result;
  }
  std::string line;
  for (bool have = skip_formula_header(in, line); have;
       have = static_cast<bool>(std::getline(in, line))) {
    if (is_blank_line(line))
      continue;
    result.emplace_back();
    read_clause_literals(line, result.back());
  }
  return result;
}
