// Phases of merged variables, their phase variables and extension literals
// (eflits), and the shadow clause that replaces merged variables by eflits.
//
// Every definition goes both to the certificate and to the .qrat file. The
// GRAT proof names definition clauses by their ids, which the certificate
// returns: phase_def_ids and eflit_def_ids keep them.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "proof_translator.h"

// Fresh variables stay below 2147483647, the constant positive phase, and
// are never numbered past the largest int.
bool ProofTranslator::fresh_variables_left(uint64_t needed) const {
  return max_var < INT_MAX &&
         needed <= static_cast<uint64_t>(INT_MAX - 1) - static_cast<uint64_t>(max_var);
}

const PhaseList *ProofTranslator::phase_list(uint32_t id) const {
  auto it = phases.find(id);
  return it == phases.end() || it->second.empty() ? nullptr : &it->second;
}

int ProofTranslator::get_phase(uint32_t id, int literal) const {
  if (const PhaseList *list = phase_list(id))
    if (const LinePhase *p = find_phase(*list, literal))
      return p->phase;
  return literal > 0 ? positive_phase : negative_phase;
}

bool ProofTranslator::has_phase(uint32_t id, int literal) const {
  const PhaseList *list = phase_list(id);
  return list && find_phase(*list, literal);
}

// The eflit of a literal whose variable has the stored phase p (nullptr for
// none). Constant phases never have eflits, so they need no lookup.
int ProofTranslator::eflit_in(const LinePhase *p, int literal) const {
  if (!p || is_constant_phase(p->phase))
    return literal;
  return p->eflit ? p->eflit : get_eflit(literal, p->phase);
}

int ProofTranslator::get_eflit(int literal, int phase) const {
  auto it = eflits.find(VarPhasePair{std::abs(literal), phase});
  return it != eflits.end() ? it->second : literal;
}

/*------------------------------------------------------------------------*/

namespace {

// One side of the if-then-else v <-> (p ? b : a): the clauses that hold the
// pivot literal `side` and make v follow `phase` while `side` is false.
PhaseSideIds define_phase_side(Circuit &certificate, ClauseWriter &qrat, int side,
                               int phase, int v, int positive_phase, int negative_phase) {
  PhaseSideIds ids;
  if (phase == positive_phase) {
    ids.gives_v = certificate.bincls(side, v);
    qrat.write_clause({v, side});
  } else if (phase == negative_phase) {
    ids.gives_not_v = certificate.bincls(side, -v);
    qrat.write_clause({-v, side});
  } else {
    ids.gives_v = certificate.tercls(side, -phase, v);
    qrat.write_clause({v, side, -phase});
    ids.gives_not_v = certificate.tercls(side, phase, -v);
    qrat.write_clause({-v, side, phase});
  }
  return ids;
}

} // namespace

// The phase variable of a merge with pivot p (as in the left parent), phase a
// in the left parent and phase b in the right one: v <-> (p ? b : a).
int ProofTranslator::update_phase(int pivot, int left_phase, int right_phase) {
  assert(left_phase != right_phase);
  const int v = get_fresh_variable();

  qrat_writer << "e " << v << ' ' << std::abs(pivot) << ' ';
  if (!is_constant_phase(left_phase))
    qrat_writer << left_phase << ' ';
  if (!is_constant_phase(right_phase))
    qrat_writer << right_phase << ' ';
  qrat_writer << " 0\n";

  phase_def_ids[PivotPhasePair{pivot, v}] = define_phase_side(
      *certificate, qrat_writer, pivot, left_phase, v, positive_phase, negative_phase);
  phase_def_ids[PivotPhasePair{-pivot, v}] = define_phase_side(
      *certificate, qrat_writer, -pivot, right_phase, v, positive_phase, negative_phase);
  if (certificate_graph)
    certificate_graph->define_ite(v, pivot, right_phase, left_phase);

  phase_merges.emplace(PivotPhasesTuple{pivot, left_phase, right_phase}, v);
  return v;
}

// The eflit e <-> (x <-> y), its certificate clauses in eflit_def_ids[e].
int ProofTranslator::make_eflit(int variable, int phase) {
  const int e = get_fresh_variable();
  eflit_def_ids[e] = certificate->equiv_gate(e, variable, phase);

  qrat_writer << "e " << e << ' ' << variable << ' ' << phase << " 0\n";
  qrat_writer.write_clause({-e, -variable, phase});
  qrat_writer.write_clause({-e, variable, -phase});
  qrat_writer.write_clause({e, variable, phase});
  qrat_writer.write_clause({e, -variable, -phase});
  return e;
}

/*------------------------------------------------------------------------*/

// A merged variable (both signs listed) appears once, as its eflit; a
// positive literal with a phase variable is replaced by its eflit.
std::vector<int> ProofTranslator::shadow(uint32_t id) {
  std::vector<int> result;
  shadow(id, result);
  return result;
}

void ProofTranslator::shadow(uint32_t id, std::vector<int> &result) {
  static const std::vector<int> no_literals;
  auto clause_it = clauses.find(id);
  const std::vector<int> &clause =
      clause_it != clauses.end() ? clause_it->second : no_literals;

  // Without stored phases every literal is its own eflit.
  const PhaseList *list = phase_list(id);
  if (!list) {
    result.assign(clause.begin(), clause.end());
    return;
  }

  if (verbosity < 3) {
    write_shadow<false>(clause, *list, result, nullptr);
    return;
  }
  std::vector<int> sources;
  write_shadow<true>(clause, *list, result, &sources);
  std::cout << "Shadow clause for step " << id << ":";
  for (size_t i = 0; i < result.size(); i++)
    std::cout << " " << result[i] << "(" << sources[i] << ")";
  std::cout << "\n";
}

// The shadow clause of the line's clause without the literals of
// `left_out`, which are some of the clause's in its order; `kept` is
// scratch for the literals left.
void ProofTranslator::shadow_without(uint32_t id, const std::vector<int> &left_out,
                                     std::vector<int> &kept, std::vector<int> &result) {
  const std::vector<int> &clause = clauses[id];
  kept.clear();
  size_t k = 0;
  for (int lit : clause) {
    if (k < left_out.size() && left_out[k] == lit)
      k++;
    else
      kept.push_back(lit);
  }
  assert(k == left_out.size());
  if (const PhaseList *list = phase_list(id))
    write_shadow<false>(kept, *list, result, nullptr);
  else
    result.assign(kept.begin(), kept.end());
}

// The clause is canonical, and its literals without a stored phase are their
// own eflits: the runs of them between merged variables are copied as they
// are. The shadow clause is no longer than the clause, so it is written
// through a pointer and cut to its length at the end. Traced, `sources` gets
// the clause literal behind each literal of the shadow clause.
template <bool traced>
void ProofTranslator::write_shadow(const std::vector<int> &clause, const PhaseList &list,
                                   std::vector<int> &result,
                                   std::vector<int> *sources) const {
  result.resize(clause.size());
  int *out = result.data();
  const int *c = clause.data(), *end = c + clause.size();
  for (const LinePhase &p : list) {
    const uint32_t m = magnitude(p.variable);
    while (c != end && magnitude(*c) < m) {
      if (traced)
        sources->push_back(*c);
      *out++ = *c++;
    }
    for (; c != end && magnitude(*c) == m; c++) {
      const int e = eflit_in(&p, *c);
      if (e == *c || *c > 0) {
        if (traced)
          sources->push_back(*c);
        *out++ = e;
      }
    }
  }
  if (traced)
    sources->insert(sources->end(), c, end);
  out = std::copy(c, end, out);
  result.resize(static_cast<size_t>(out - result.data()));
}

// The phases of variables the line's clause lacks (reduced in the step that
// made the line) serve that step only. Dropping them once here spares every
// later step that merges this line's list a look at its clause.
void ProofTranslator::drop_phases_outside_clause(uint32_t id) {
  auto stored = phases.find(id);
  auto clause_it = clauses.find(id);
  if (stored == phases.end())
    return;
  PhaseList &list = stored->second;
  static const std::vector<int> no_literals;
  const std::vector<int> &clause =
      clause_it != clauses.end() ? clause_it->second : no_literals;
  size_t kept = 0, c = 0;
  for (const LinePhase &p : list) {
    const uint32_t m = magnitude(p.variable);
    while (c < clause.size() && magnitude(clause[c]) < m)
      c++;
    if (c < clause.size() && magnitude(clause[c]) == m)
      list[kept++] = p;
  }
  list.resize(kept);
}

void ProofTranslator::forget(uint32_t id) {
  phases.erase(id);
  clauses.erase(id);
  grat_ids.erase(id);
}
