// Countermodel arrays: every reduced variable u is defined by a decision
// list with one entry per reduction of u, each reading "if the step's clause
// gate c is false, falsify the reduced literal, else ask the rest of the
// array" (the rest being the array's tail variable). Beside the gates each
// array keeps the clauses that carry a value from the tail back to u, packed
// into one lemma when they grow long.
#include <cassert>
#include <cstdlib>

#include "proof_translator.h"

namespace {

// Longest propagation list that lemmas get to list as hints one by one.
constexpr size_t max_unpacked_propagations = 4;

// Fresh variables are positive, so 0 marks an array without entries, whose
// tail is u itself.
int array_tail(const VarMap<int> &tails, int u) {
  const int t = tails.at(u);
  return t ? t : u;
}

// Appends through push_back(const int &): GCC inlines that overload where
// it leaves the one for temporaries (push_back(x + 1)) out of line, a call
// per value on the path of every countermodel entry.
inline void append(std::vector<int> &v, const int value) { v.push_back(value); }

} // namespace

// The counter of u's array; countermodel_lengths gets an entry for u with
// the first call.
uint64_t &ProofTranslator::countermodel_length(int variable) {
  uint64_t *&slot = countermodel_length_slots[variable];
  if (!slot)
    slot = &countermodel_lengths[variable];
  return *slot;
}

// w <-> (-c | f) for a reduced -u, w <-> (c & f) for a reduced u: while c
// is false the entry falsifies the literal, else it follows the new tail f.
GateIds ProofTranslator::add_simple_entry(int literal, int gate,
                                          std::vector<int> &prop_hints) {
  const int u = std::abs(literal);
  countermodel_length(u)++;
  int &tail = countermodel_tails[u];
  const int w = tail ? tail : u;
  const int f = get_fresh_variable();
  const bool positive = literal < 0;
  std::vector<int> &props = positive ? true_propagations[u] : false_propagations[u];
  if (props.size() > max_unpacked_propagations)
    pack_prop_sequence(u, positive, props);
  const GateIds entry = positive ? GateIds(certificate->or_gate(w, -gate, f))
                                 : GateIds(certificate->and_gate(w, gate, f));
  append(prop_hints, entry.input(0)); // (c | w), (c | -w) for a reduced u
  // The list is short (packed beyond a few): pushing beats range insertion.
  for (size_t i = props.size(); i-- > 0;)
    prop_hints.push_back(props[i]);
  tail = f;
  return entry;
}

// w <-> (g1 & h1), g1 <-> (c | -ph), g2 <-> (c | ph), h1 <-> (-g2 | h2):
// while c is false w is -ph, which falsifies u's eflit; else w follows h2,
// which becomes the tail once the entry is finished.
ProofTranslator::MergedEntry ProofTranslator::add_merged_entry(int variable, int phase,
                                                               int gate) {
  const int u = variable, ph = phase, c = gate;
  countermodel_length(u) += 2;
  const int w = array_tail(countermodel_tails, u);
  const int g1 = get_fresh_variable(), g2 = get_fresh_variable();
  MergedEntry entry;
  entry.g1 = certificate->or_gate(g1, c, -ph);
  entry.g2 = certificate->or_gate(g2, c, ph);
  const int h1 = get_fresh_variable(), h2 = get_fresh_variable();
  entry.w = certificate->and_gate(w, g1, h1);
  entry.h1 = certificate->or_gate(h1, -g2, h2);
  entry.tail = h2;
  std::vector<int> &true_props = true_propagations[u];
  if (true_props.size() > max_unpacked_propagations)
    pack_prop_sequence(u, true, true_props);
  std::vector<int> &false_props = false_propagations[u];
  if (false_props.size() > max_unpacked_propagations)
    pack_prop_sequence(u, false, false_props);
  return entry;
}

// After the step's lemmas: the clauses of the new entries that carry values
// from their tails back to the entry's input, and for merged entries the
// units g1 and g2, which (c) implies.
void ProofTranslator::record_propagations(StepLists &step) {
  assert(step.simple_entries.size() == step.simple.size());
  for (size_t i = 0; i < step.simple.size(); i++) {
    const int a = step.simple[i];
    const int u = std::abs(a);
    const GateIds &entry = step.simple_entries[i];
    if (a > 0) {
      append(true_propagations[u], entry.all_inputs()); // (-c | -f | w)
      append(false_propagations[u], entry.input(1));    // (f | -w)
    } else {
      append(true_propagations[u], entry.input(1));      // (-f | w)
      append(false_propagations[u], entry.all_inputs()); // (-c | f | -w)
    }
  }
  assert(step.merged_entries.size() == step.merged_reduced.size());
  std::vector<int> &units = step.gate_inputs;
  for (size_t k = step.merged_reduced.size(); k-- > 0;) {
    const int u = step.merged_reduced[k];
    const MergedEntry &entry = step.merged_entries[step.merged_reduced.size() - 1 - k];
    units.assign({entry.g1.input(0), entry.g2.input(0)}); // (-c | g1), (-c | g2)
    grat.unit_clauses(units);
    std::vector<int> &true_props = true_propagations[u];
    true_props.push_back(entry.w.all_inputs()); // (-g1 | -h1 | w)
    true_props.push_back(entry.h1.input(1));    // (-h2 | h1)
    std::vector<int> &false_props = false_propagations[u];
    false_props.push_back(entry.w.input(1));      // (h1 | -w)
    false_props.push_back(entry.h1.all_inputs()); // (-g2 | h2 | -h1)
  }
}

// One lemma (u | -t) or (-u | t) from the tail t to u replaces the list.
void ProofTranslator::pack_prop_sequence(int variable, bool positive) {
  pack_prop_sequence(variable, positive,
                     positive ? true_propagations[variable]
                              : false_propagations[variable]);
}

void ProofTranslator::pack_prop_sequence(int variable, bool positive,
                                         std::vector<int> &props) {
  const int u = variable;
  assert(countermodel_tails.at(u));
  const int t = array_tail(countermodel_tails, u);
  assert(!props.empty());
  std::vector<int> &clause = step_lists.lemma;
  // Cheaper than assigning a list or pushing: the scratch clause mostly has
  // two literals already.
  clause.resize(2);
  clause[0] = positive ? u : -u;
  clause[1] = positive ? -t : t;
  rup_writer.write_clause(clause);
  grat.open_rup_lemma(-rup_writer.clause_count);
  for (size_t i = 0; i + 1 < props.size(); i++)
    grat.unit(props[i]);
  grat.close_rup_lemma(props.back());
  props.assign(1, -rup_writer.clause_count);
}
