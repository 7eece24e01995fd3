// Translation of one resolution or reduction step: check it, give the merged
// variables of the resolvent their phases (making phase variables, eflits and
// merge lemmas where new), and derive the resolvent's shadow clause from the
// parents, directly or through the reduction lemmas.
#include <cassert>
#include <cstdlib>
#include <iostream>

#include "proof_translator.h"

int ProofTranslator::translate_resolution_step(uint32_t left_id, uint32_t right_id,
                                               uint32_t result_id) {
  stats.resolution_steps++;
  // A step makes one clause gate, and per literal of its parents at most a
  // phase variable and an eflit for a merge and five variables for a merged
  // reduction.
  const uint64_t parent_literals =
      clauses[left_id].size() + (right_id ? clauses[right_id].size() : 0);
  if (!fresh_variables_left(1 + 7 * parent_literals)) {
    *step_messages << "ERROR: Too few variables left above " << max_var
                   << " for the step with id " << result_id << '\n';
    return -1;
  }
  StepLists &step = step_lists;
  step.clear();
  step.left_id = left_id;
  step.right_id = right_id;
  step.result_id = result_id;
  // A line read again under its id starts without phases; no entry is made
  // for a line that gets none.
  auto stored = phases.find(result_id);
  if (stored != phases.end())
    stored->second.clear();

  if (right_id) {
    const CheckedStep &checked = checked_step;
    if (checked.result == result_id && checked.left == left_id &&
        checked.right == right_id) {
      step.pivot = checked.pivot;
      assert(step.pivot == check_resolution(clauses[left_id], clauses[right_id],
                                            clauses[result_id], step.merged, step.reduced,
                                            line_is_term(right_id)) &&
             step.merged.empty() && step.reduced.empty());
    } else {
      step.pivot =
          check_resolution(clauses[left_id], clauses[right_id], clauses[result_id],
                           step.merged, step.reduced, line_is_term(right_id));
    }
    if (!step.pivot) {
      *step_messages << "Failed resolution step with id " << result_id << '\n';
      return -1;
    }
    merge_parent_phases(step);
    assign_merge_phases(step);
  } else {
    if (check_reduction(clauses[left_id], clauses[result_id], step.reduced,
                        line_is_term(result_id)) != 1)
      return -1;
    merge_parent_phases(step);
  }

  if (!step.reduced.empty())
    add_tailing_reductions(step, line_is_term(right_id ? right_id : result_id));
  split_reduction_step(step);
  collect_step_lists(step);

  if (!step.reduced.empty())
    translate_reductions(step);
  else
    translate_unreduced_step(step);
  // Only the reduced variables and the pivot (merged in a parent only when
  // clauses and terms are mixed) can have phases here outside the clause.
  if (!step.reduced.empty() || (step.pivot && has_phase(result_id, step.pivot)))
    drop_phases_outside_clause(result_id);
  return 0;
}

// Merges whose two phases agree need nothing new and leave the merged list
// (swap-removal: the order of the remaining entries fixes the order of the
// merge hints). The others get the phase variable of their merge, and a new
// eflit together with its merge lemmas when the pair is new.
void ProofTranslator::assign_merge_phases(StepLists &step) {
  std::vector<int> &merged = step.merged;
  const uint32_t result_id = step.result_id;
  if (merged.empty())
    return;
  PhaseList &list = phases[result_id];
  assert(step.merge_sides.size() == merged.size());

  for (size_t i = 0; i < merged.size();) {
    const int l = merged[i];
    const int x = std::abs(l);
    const StepLists::MergeSides sides = step.merge_sides[i];
    const int a = sides.left_phase, b = sides.right_phase;
    // Equal phases are stored ones: the left parent's entry knows the eflit.
    int v = a, e = a == b ? sides.left_eflit : 0;
    if (a != b) {
      auto it = phase_merges.find(PivotPhasesTuple{step.pivot, a, b});
      v = it != phase_merges.end() ? it->second : update_phase(step.pivot, a, b);
    }
    if (verbosity >= 3)
      std::cout << "Phase of " << x << " in " << result_id << " is " << v << '\n';
    if (!e) {
      auto known = eflits.find(VarPhasePair{x, v});
      if (known != eflits.end()) {
        e = known->second;
      } else {
        assert(a != b && "equal phases always have their eflit already");
        e = make_eflit(x, v);
        eflits.emplace(VarPhasePair{x, v}, e);
        write_merge_lemmas(l, a, b, step.pivot, v, e);
      }
    }
    list[sides.slot] = LinePhase{x, v, e};
    if (verbosity >= 3)
      std::cout << "Phase of " << x << " in " << result_id << " is " << v << '\n';
    if (a == b) {
      merged[i] = merged.back();
      merged.pop_back();
      step.merge_sides[i] = step.merge_sides.back();
      step.merge_sides.pop_back();
    } else {
      step.merge_sides[i++].eflit = e;
    }
  }
}

// The resolvent's phase list, in one merge over the parents' lists and the
// merged list (all in variable order): a merged variable gets an entry whose
// phase assign_merge_phases decides from its phases in the parents (of l in
// the left one, of -l in the right one, noted in merge_sides); any other
// variable keeps its phase from the left parent, else from the right one.
// The parents' lists hold variables of their clauses only, so all of them
// apply.
void ProofTranslator::merge_parent_phases(StepLists &step) {
  static const PhaseList no_phases;
  const PhaseList *l = phase_list(step.left_id);
  const PhaseList *r = step.right_id ? phase_list(step.right_id) : nullptr;
  const PhaseList &left = l ? *l : no_phases, &right = r ? *r : no_phases;
  const std::vector<int> &merged = step.merged;
  if (left.empty() && right.empty() && merged.empty())
    return;
  // Written through a pointer into the scratch list, then copied at its
  // length.
  PhaseList &scratch = step.phase_scratch;
  const size_t most = left.size() + right.size() + merged.size();
  if (scratch.size() < most)
    scratch.resize(most);
  LinePhase *const first = scratch.data();
  LinePhase *out = first;

  const LinePhase *in_left = left.data(), *left_end = in_left + left.size();
  const LinePhase *in_right = right.data(), *right_end = in_right + right.size();
  // The parents' entries of the variables below `limit`, the left one's first.
  auto take_below = [&](uint64_t limit) {
    for (;;) {
      const uint64_t a = in_left != left_end ? magnitude(in_left->variable) : limit;
      const uint64_t b = in_right != right_end ? magnitude(in_right->variable) : limit;
      if (a >= limit && b >= limit)
        return;
      if (a <= b) {
        *out++ = *in_left++;
        in_right += a == b;
      } else {
        *out++ = *in_right++;
      }
    }
  };
  // A parent's entry of the variable at the head of its list, else nullptr.
  auto entry = [&](const LinePhase *&at, const LinePhase *end, uint32_t m) {
    return at != end && magnitude(at->variable) == m ? at++ : nullptr;
  };
  auto phase = [&](const LinePhase *stored, int lit) {
    return stored ? stored->phase : lit > 0 ? positive_phase : negative_phase;
  };
  for (int lit : merged) {
    const uint32_t m = magnitude(lit);
    assert((out == first || magnitude(out[-1].variable) < m) &&
           "merges come in variable order");
    take_below(m);
    const LinePhase *a = entry(in_left, left_end, m), *b = entry(in_right, right_end, m);
    step.merge_sides.push_back(
        StepLists::MergeSides{phase(a, lit), phase(b, -lit), a ? a->eflit : 0,
                              static_cast<uint32_t>(out - first), 0});
    *out++ = LinePhase{std::abs(lit), 0};
  }
  take_below(uint64_t(1) << 32);
  PhaseList &list = phases[step.result_id];
  assert(list.empty());
  list.assign(first, out);
}

// The shadow clause S (of the resolvent without the tailing literals), the
// unreduced clause U (needed by reductions only; without them it is S) and
// the merge hints.
void ProofTranslator::collect_step_lists(StepLists &step) {
  const uint32_t result_id = step.result_id;
  if (step.tailing.empty())
    shadow(result_id, step.shadow);
  else
    shadow_without(result_id, step.tailing, step.kept_literals, step.shadow);
  if (!step.reduced.empty()) {
    step.unreduced = step.shadow;
    step.unreduced.insert(step.unreduced.end(), step.simple.begin(), step.simple.end());
    for (int m : step.merged_reduced)
      step.unreduced.push_back(get_eflit(m, get_phase(result_id, m)));
  }

  assert(step.merge_sides.size() == step.merged.size());
  for (size_t k = 0; k < step.merged.size(); k++) {
    stats.variable_merges++;
    const int e = step.merge_sides[k].eflit;
    const char *const missing = "no merge lemma of an eflit";
    step.left_hints.push_back(
        -recorded_ids(eflit_lemmas, PivotEflitPair{step.pivot, e}, missing));
    step.right_hints.push_back(
        -recorded_ids(eflit_lemmas, PivotEflitPair{-step.pivot, e}, missing));
  }
  if (!step.merged.empty())
    stats.merge_steps++;
}

// Nothing was reduced: the shadow clause follows from the parents by plain
// resolution (one lemma, or two when merged eflits have to be bridged), or it
// is the parent's own clause for a reduction step that removed nothing.
void ProofTranslator::translate_unreduced_step(StepLists &step) {
  const uint32_t left_id = step.left_id, right_id = step.right_id;
  const uint32_t result_id = step.result_id;
  const std::vector<int> &S = step.shadow;

  if (!right_id) {
    grat_ids[result_id] = grat_ref(left_id);
    // The result shares the parent's clause, so the parent lives as long as
    // the result. A scratch result is no proof line and has no last use to
    // hand on, and a parent pinned with last use 0 (an axiom that forms the
    // formula part) must stay pinned.
    const uint32_t *use = last_use.find(result_id);
    const uint32_t *parent = last_use.find(left_id);
    if (use && (!parent || *parent != 0)) {
      const uint32_t value = *use;
      last_use[left_id] = value;
    }
    // Only the first empty constraint closes the proof.
    if (S.empty() && !conflict_id)
      conflict_id = grat_ref(left_id);
    return;
  }

  if (S.empty()) {
    // Resolution of (x) and (-x). After the proof has reached its conflict a
    // further unit item would name a clause the top level already decides,
    // so only the first empty constraint propagates and closes the proof.
    if (!conflict_id) {
      grat.unit_clause(grat_ref(left_id));
      conflict_id = grat_ref(right_id);
    }
    // The falsified clause stands for the empty resolvent.
    grat_ids[result_id] = conflict_id;
    return;
  }

  if (!step.merged.empty()) {
    // The pair writes S twice to each file, so it is formatted once (U is S
    // here).
    FormattedLiterals &text = step.unreduced_text;
    text.format(S);
    auto write_both = [&]() {
      rup_writer.write_clause(text, S.size());
      qrat_writer.write_clause(text, S.size());
    };
    rup_writer << step.pivot << " ";
    qrat_writer << step.pivot << " ";
    write_both();
    const int pivot_lemma = last_lemma(); // (p | S)
    grat.open_rup_lemma(pivot_lemma);
    grat.unit_sequence(step.left_hints);
    grat.close_rup_lemma(grat_ref(left_id));

    write_both();
    grat.open_rup_lemma(last_lemma());
    grat.unit(pivot_lemma);
    grat.unit_sequence(step.right_hints);
    grat.close_rup_lemma(grat_ref(right_id));
  } else {
    rup_writer.write_clause(S, qrat_writer);
    grat.open_rup_lemma(-rup_writer.clause_count);
    grat.unit(grat_ref(right_id));
    grat.close_rup_lemma(grat_ref(left_id));
  }
  grat_ids[result_id] = -rup_writer.clause_count;
}
