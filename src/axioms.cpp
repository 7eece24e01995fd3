// Recording of axioms: every core line without parents gets the GRAT
// reference of the clause that stands for it.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "proof_translator.h"

// In canonical form the two literals of a variable stand side by side.
static bool has_complementary_pair(const std::vector<int> &clause) {
  for (size_t i = 1; i < clause.size(); i++)
    if (clause[i] == -clause[i - 1])
      return true;
  return false;
}

int ProofTranslator::record_axiom(uint32_t id) {
  stats.axioms++;
  const std::vector<int> &axiom = clauses[id];

  // Both signs of a variable in an axiom would read as a merged literal
  // without a phase; no solver writes such an initial clause or term.
  if (has_complementary_pair(axiom)) {
    std::cout << "ERROR: Axiom with the id " << id
              << " contains a literal and its negation" << std::endl;
    proof_invalid = true;
    return 0;
  }

  if (!formula_given) {
    // The axioms themselves form the formula part, in recording order.
    const int clause_id = static_cast<int>(stats.axioms);
    grat_ids[id] = clause_id;
    for (int lit : axiom)
      if (std::abs(lit) > max_var)
        max_var = std::abs(lit);
    if (axiom.empty() && !conflict_id)
      conflict_id = clause_id;
    return 1;
  }

  if (sat_proof)
    return record_initial_term(id);

  // Refutation: the core axioms appear in the proof in the order of their
  // clauses in the matrix, so one forward scan finds them all.
  while (matrix_pos < matrix.size() && !setequal(axiom, matrix[matrix_pos]))
    matrix_pos++;
  matrix_pos++;
  if (matrix_pos > matrix.size()) {
    std::cout << "ERROR: Input clause with the id " << id
              << " does not occur in the matrix" << std::endl;
    proof_invalid = true;
    return 0;
  }
  const int clause_id = static_cast<int>(matrix_pos);
  grat_ids[id] = clause_id;
  if (axiom.empty() && !conflict_id)
    conflict_id = clause_id;
  return 1;
}

// An initial term is derived as the lemma "not term" from the selector
// encoding of the matrix: the term hits every non-tautological clause, so
// assuming the term makes each such clause's selector true through the
// two-literal clause of the hit literal, and the clause of all negated
// selectors is the conflict (tautological clauses have unit selectors).
// The axiom stands for this lemma; the proof's own reduction steps do the
// reducing.
// Every matrix clause is tested against the term: the term's literals are
// marked in a table by literal first when their variables are small enough
// for one (the common case), else found by binary search.
int ProofTranslator::record_initial_term(uint32_t id) {
  const std::vector<int> &negated_term = clauses[id];
  // Nothing matches a term against the formula's variables, but fresh
  // variables (the selectors first) are numbered above them: a term variable
  // beyond them would be taken for one.
  for (int lit : negated_term)
    if (std::abs(lit) > formula_max_var) {
      std::cout << "ERROR: Initial term with the id " << id << " holds the variable "
                << std::abs(lit) << ", which neither the prefix nor the matrix has"
                << std::endl;
      proof_invalid = true;
      return 0;
    }
  rup_writer.write_clause(negated_term);
  const int lemma = -rup_writer.clause_count;
  grat_ids[id] = lemma;
  grat.open_rup_lemma(lemma);

  const bool canonical =
      std::adjacent_find(negated_term.begin(), negated_term.end(), [](int a, int b) {
        return !compare_lits(a, b);
      }) == negated_term.end();
  const uint32_t largest = negated_term.empty() ? 0 : magnitude(negated_term.back());
  const bool marked = canonical && largest < 2 * var_data.size() + 65536;
  if (marked) {
    if (term_marks.size() < 2 * static_cast<size_t>(largest) + 2)
      term_marks.resize(2 * static_cast<size_t>(largest) + 2, 0);
    if (++term_stamp == 0) { // the stamps went round: start afresh
      std::fill(term_marks.begin(), term_marks.end(), 0);
      term_stamp = 1;
    }
    for (int lit : negated_term)
      term_marks[2 * static_cast<size_t>(magnitude(lit)) + (lit > 0)] = term_stamp;
  }
  auto in_term = [&](int lit) {
    if (!marked)
      return has_literal(negated_term, lit);
    const uint32_t m = magnitude(lit);
    return m <= largest && term_marks[2 * static_cast<size_t>(m) + (lit > 0)] == term_stamp;
  };

  int offset = 0;
  for (size_t i = 0; i < matrix.size(); i++) {
    const std::vector<int> &clause = matrix[i];
    if (!tautologies[i]) {
      bool hit = false;
      for (size_t p = 0; p < clause.size(); p++)
        if (in_term(-clause[p])) {
          grat.unit(offset + static_cast<int>(p) + 1);
          hit = true;
          break;
        }
      if (!hit)
        report_non_hitting_term(id, i);
    }
    offset += static_cast<int>(clause.size()) + 1;
  }
  grat.close_rup_lemma(formula_clause_count);
  if (negated_term.empty() && !conflict_id)
    conflict_id = lemma;
  return 1;
}

// A term that misses a clause is no implicant of the matrix: its lemma does
// not follow, so the proof cannot be accepted.
void ProofTranslator::report_non_hitting_term(uint32_t id, size_t clause_index) {
  proof_invalid = true;
  if (verbosity <= 1)
    return;
  std::cout << "WARNING: Non-hitting initial term with the id " << id << std::endl;
  std::cout << "Unsatisfied clause no. " << clause_index << " is:" << std::endl;
  for (int lit : matrix[clause_index])
    std::cout << lit << " ";
  std::cout << std::endl;
}
