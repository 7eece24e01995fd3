// TEMPORARY stand-ins for the step checks and the phase bookkeeping, so that
// the step translation links and can be tested on this branch alone. They
// are plain and unoptimised; the real implementations replace this file.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "proof_translator.h"

namespace {
// Judges resolution and reduction steps by quantifier depth, and looks up or copies the phase kept
// for a clause id and variable. The checks append the literals a step merges or drops to the
// caller's vectors; split_reduction_step then sorts dropped ones by phase. update_phase and
// make_eflit define fresh variables, writing each definition to both the certificate and
// qrat_writer and noting where its clauses start.
constexpr int unbounded = 0x7fffffff;

bool holds(const std::vector<int> &c, int lit) {
  return std::find(c.begin(), c.end(), lit) != c.end();
}
} // namespace

// Returns the pivot as it stands in c1, or 0 if the step is refused; merged and reduced may by
// then already hold some literals.
int ProofTranslator::check_resolution(const std::vector<int> &c1,
                                      const std::vector<int> &c2,
                                      const std::vector<int> &resolvent,
                                      std::vector<int> &merged,
                                      std::vector<int> &reduced, int is_term) {
  // Asked before var_data is indexed, since indexing would enter an absent variable as existential
  // at depth 0.
  auto declared = [&](int v) { return var_data.count(v) != 0; };
  auto primary = [&](int v) {
    return !declared(v) || static_cast<int>(var_data[v].universal) == is_term;
  };
  auto depth = [&](int v) { return declared(v) ? (int)var_data[v].depth : unbounded; };
  // Depth of the innermost primary literal left in the resolvent. An undeclared variable there
  // makes it unbounded, so that no secondary literal can be dropped.
  int pdepth = 0;
  for (int l : resolvent) {
    int v = std::abs(l);
    if (!declared(v))
      pdepth = unbounded;
    else if (primary(v) && depth(v) > pdepth)
      pdepth = depth(v);
  }
  int pivot = 0, min_merged = unbounded;
  for (int l : c1) {
    int v = std::abs(l);
    if (holds(c2, -l)) {
      if (primary(v)) {
        if (pivot && pivot != l)
          return 0;
        pivot = l;
      } else {
        if (merged.empty() || std::abs(merged.back()) != v)
          merged.push_back(l);
        min_merged = std::min(min_merged, depth(v));
      }
    }
    if (!holds(resolvent, l)) {
      if (primary(v) && l != pivot)
        return 0;
      if (!primary(v) && depth(v) <= pdepth)
        return 0;
      if (!primary(v))
        reduced.push_back(l);
    }
  }
  if (!pivot)
    return 0;
  // Merged variables may not lie outside the pivot: with the pivot at depth 2, a merge at depth 1
  // is refused and one at 3 passes. Without merges min_merged stays unbounded and any pivot
  // passes.
  if (min_merged < depth(std::abs(pivot)))
    return 0;
  // Marks the end of c1's share, so that a literal dropped from both parents is listed once.
  size_t from_c1 = reduced.size();
  for (int l : c2) {
    if (holds(resolvent, l) ||
        std::find(reduced.begin(), reduced.begin() + from_c1, l) != reduced.begin() + from_c1)
      continue;
    int v = std::abs(l);
    if (primary(v)) {
      if (l != -pivot)
        return 0;
      continue;
    }
    if (depth(v) < pdepth)
      return 0;
    reduced.push_back(l);
  }
  for (int l : resolvent)
    if (!holds(c1, l) && !holds(c2, l))
      return 0;
  return pivot;
}

// Returns 1 if accepted, 0 if a dropped literal is primary or not deeper than the primary ones
// kept, -2 if the reduct has a literal the parent lacks. With is_term 0 and an existential kept at
// depth 2, a universal at depth 3 may go, one at 2 may not.
int ProofTranslator::check_reduction(const std::vector<int> &parent,
                                     const std::vector<int> &reduct,
                                     std::vector<int> &reduced, int is_term) {
  int pdepth = 0;
  for (int l : reduct) {
    qdata q = var_data[std::abs(l)];
    if ((int)q.universal == is_term && (int)q.depth > pdepth)
      pdepth = q.depth;
  }
  for (int p : parent) {
    if (holds(reduct, p))
      continue;
    qdata q = var_data[std::abs(p)];
    if ((int)q.universal == is_term || (int)q.depth <= pdepth)
      return 0;
    reduced.push_back(p);
  }
  for (int l : reduct)
    if (!holds(parent, l))
      return -2;
  return 1;
}

void ProofTranslator::split_reduction_step(uint32_t id, const std::vector<int> &reduced,
                                           std::vector<int> &constant_phase,
                                           std::vector<int> &variable_phase) {
  for (int l : reduced) {
    int ph = get_phase(id, l);
    if (std::abs(ph) == positive_phase)
      constant_phase.push_back(l);
    else if (l > 0)
      variable_phase.push_back(l);
  }
}

// A stored phase holds for both literals of the variable; without one the literal's own sign
// decides.
int ProofTranslator::get_phase(uint32_t id, int literal) const {
  auto it = phases.find(ClauseVarPair{id, std::abs(literal)});
  if (it != phases.end())
    return it->second;
  return literal > 0 ? positive_phase : negative_phase;
}

int ProofTranslator::get_eflit(int literal, int phase) const {
  auto it = eflits.find(VarPhasePair{std::abs(literal), phase});
  return it != eflits.end() ? it->second : literal;
}

// Defines v to equal a where p is false and b where p is true. For p = 5, a = positive_phase, b =
// 9 and v = 20 the clauses are (20 5), (20 -5 -9) and (-20 -5 9).
int ProofTranslator::update_phase(int p, int a, int b) {
  int v = get_fresh_variable();
  qrat_writer << "e " << v << " " << std::abs(p) << " ";
  if (!is_constant_phase(a))
    qrat_writer << a << " ";
  if (!is_constant_phase(b))
    qrat_writer << b << " ";
  qrat_writer << " 0" << "\n";
  int b0 = base();
  phase_def_ids[PivotPhasePair{p, v}] = b0 + 1;
  // The side of p takes one clause for a constant phase and two otherwise, which shifts the first
  // clause of -p.
  phase_def_ids[PivotPhasePair{-p, v}] = is_constant_phase(a) ? b0 + 2 : b0 + 3;
  int n = 0;
  auto side = [&](int q, int c) {
    if (c == positive_phase) {
      certificate->bincls(q, v);
      qrat_writer.write_clause({v, q});
      n += 1;
    } else if (c == negative_phase) {
      certificate->bincls(q, -v);
      qrat_writer.write_clause({-v, q});
      n += 1;
    } else {
      certificate->tercls(q, -c, v);
      qrat_writer.write_clause({v, q, -c});
      certificate->tercls(q, c, -v);
      qrat_writer.write_clause({-v, q, c});
      n += 2;
    }
  };
  side(p, a);
  side(-p, b);
  certificate->clause_count += n;
  phase_merges.emplace(PivotPhasesTuple{p, a, b}, v);
  return v;
}

// Defines e as true exactly when x and y are equal; it is not entered in eflits here.
int ProofTranslator::make_eflit(int x, int y) {
  int e = get_fresh_variable();
  eflit_def_ids[e] = base() + 1;
  certificate->equiv_gate(e, x, y);
  qrat_writer << "e " << e << " " << x << " " << y << " 0" << "\n";
  qrat_writer.write_clause({-e, -x, y});
  qrat_writer.write_clause({-e, x, -y});
  qrat_writer.write_clause({e, x, y});
  qrat_writer.write_clause({e, -x, -y});
  return e;
}

std::vector<int> ProofTranslator::shadow(uint32_t id) {
  std::vector<int> s;
  for (int l : clauses[id]) {
    int e = get_eflit(l, get_phase(id, l));
    // Both literals of a merged variable map to the same eflit, so only the positive one enters
    // it.
    if (e == l || l > 0)
      s.push_back(e);
  }
  return s;
}

void ProofTranslator::copy_phases(uint32_t source, uint32_t target) {
  for (int l : clauses[source]) {
    int v = std::abs(l);
    auto it = phases.find(ClauseVarPair{source, v});
    // A phase the target already has wins, which also keeps v from being listed twice in
    // phase_vars.
    if (it == phases.end() || phases.count(ClauseVarPair{target, v}))
      continue;
    int ph = it->second;
    phases[ClauseVarPair{target, v}] = ph;
    phase_vars[target].push_back(v);
  }
}

void ProofTranslator::forget(uint32_t id) {
  // phases is keyed by id and variable together, so this list must be walked before it is erased;
  // a phase not listed in it would stay behind.
  for (int v : phase_vars[id])
    phases.erase(ClauseVarPair{id, v});
  phase_vars.erase(id);
  clauses.erase(id);
  grat_ids.erase(id);
}
