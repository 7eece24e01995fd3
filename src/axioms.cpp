// Recording of axioms: every core line without parents gets the GRAT
// reference of the clause that stands for it.
#include <algorithm>
#include <cassert>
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
  // Every matrix clause is tested against every term, which makes this the
  // inner loop of true formulas: a table of the term's literals beats a
  // search, unless the formula's variable numbers are too sparse for one.
  const bool hits_all = static_cast<size_t>(formula_max_var) < 2 * var_data.size() + 65536
                            ? record_term_hits_by_marks(id)
                            : record_term_hits_by_search(id);
  // Nothing derives the lemma of a term that misses a clause, and the run
  // ends at once (the driver sees -1).
  if (!hits_all)
    return -1;
  grat.close_rup_lemma(formula_clause_count);
  if (negated_term.empty() && !conflict_id)
    conflict_id = lemma;
  return 1;
}

// Per non-tautological matrix clause: the id of its selector gate's first
// two-literal clause (GateIds::first), its length, the key of the negation of
// each literal, then 0. A literal is hit when the key of its negation carries
// the stamp of the term; key 0 always does, so the scan of a clause needs no
// bound of its own.
void ProofTranslator::build_term_hit_table() {
  std::vector<uint32_t> &table = term_hit_table;
  table.clear();
  int before = 0; // the selector gates open the formula part
  for (size_t i = 0; i < matrix.size(); i++) {
    const std::vector<int> &clause = matrix[i];
    const OrGateIds gate = gate_ids_after<OrGateIds>(before, clause.size());
    if (!tautologies[i]) {
      table.push_back(static_cast<uint32_t>(gate.first));
      table.push_back(static_cast<uint32_t>(clause.size()));
      for (int lit : clause) {
        assert(lit != 0 && magnitude(lit) <= static_cast<uint32_t>(formula_max_var));
        table.push_back(static_cast<uint32_t>(literal_key(-lit)));
      }
      table.push_back(0);
    }
    before = gate.last();
  }
}

// The term's literals are stamped into term_marks, so that nothing needs
// clearing between terms.
void ProofTranslator::stamp_term(const std::vector<int> &term) {
  const size_t keys = 2 * static_cast<size_t>(formula_max_var) + 2;
  if (term_marks.size() < keys)
    term_marks.resize(keys, 0);
  if (++term_stamp == 0) { // the stamps went round: start afresh
    std::fill(term_marks.begin(), term_marks.end(), 0);
    term_stamp = 1;
  }
  term_marks[0] = term_stamp;
  for (int lit : term)
    term_marks[literal_key(lit)] = term_stamp;
}

bool ProofTranslator::record_term_hits_by_marks(uint32_t id) {
  // A matrix of tautologies only leaves the table empty: it is built again
  // for each term then, which costs what the scan would.
  if (term_hit_table.empty())
    build_term_hit_table();
  stamp_term(clauses[id]);
  const uint32_t *marks = term_marks.data();
  const uint32_t stamp = term_stamp;
  // At most one hint per clause, written in place and cut back after.
  const size_t start = grat.buffer.size();
  grat.buffer.resize(start + matrix.size());
  int32_t *hint = grat.buffer.data() + start;
  const uint32_t *p = term_hit_table.data();
  const uint32_t *const end = p + term_hit_table.size();
  while (p != end) {
    const uint32_t first_id = p[0], length = p[1];
    const uint32_t *keys = p + 2, *q = keys;
    while (marks[*q] != stamp)
      q++;
    if (!*q) {
      grat.buffer.resize(start);
      report_non_hitting_term(id, matrix_index_of_hit_entry(p));
      return false;
    }
    *hint++ = static_cast<int32_t>(first_id + (q - keys)); // GateIds::input(q - keys)
    p = keys + length + 1;
  }
  grat.buffer.resize(static_cast<size_t>(hint - grat.buffer.data()));
  return true;
}

// Only for the message of the one non-hitting term of a run, so a scan will
// do.
size_t ProofTranslator::matrix_index_of_hit_entry(const uint32_t *entry) const {
  const int first_id = static_cast<int>(entry[0]);
  int before = 0;
  size_t i = 0;
  for (;;) {
    const OrGateIds gate = gate_ids_after<OrGateIds>(before, matrix[i].size());
    if (gate.first == first_id)
      return i;
    before = gate.last();
    i++;
  }
}

// Terms are canonical here, so their literals are found by binary search.
bool ProofTranslator::record_term_hits_by_search(uint32_t id) {
  const std::vector<int> &negated_term = clauses[id];
  assert(std::adjacent_find(negated_term.begin(), negated_term.end(), [](int a, int b) {
           return !compare_lits(a, b);
         }) == negated_term.end());
  int before = 0; // the selector gates open the formula part
  for (size_t i = 0; i < matrix.size(); i++) {
    const std::vector<int> &clause = matrix[i];
    const OrGateIds gate = gate_ids_after<OrGateIds>(before, clause.size());
    if (!tautologies[i]) {
      bool hit = false;
      for (size_t p = 0; p < clause.size(); p++)
        if (has_literal(negated_term, -clause[p])) {
          grat.unit(gate.input(p));
          hit = true;
          break;
        }
      if (!hit) {
        report_non_hitting_term(id, i);
        return false;
      }
    }
    before = gate.last();
  }
  return true;
}

// A term that misses a clause is no implicant of the matrix: its lemma does
// not follow, so the proof cannot be accepted. The line with the term's id
// fails the run and is printed at every level; the clause it misses only
// from -vv on (it may be long).
void ProofTranslator::report_non_hitting_term(uint32_t id, size_t clause_index) {
  proof_invalid = true;
  std::cout << "WARNING: Non-hitting initial term with the id " << id << std::endl;
  if (verbosity <= 1)
    return;
  std::cout << "Unsatisfied clause no. " << clause_index << " is:" << std::endl;
  for (int lit : matrix[clause_index])
    std::cout << lit << " ";
  std::cout << std::endl;
}
