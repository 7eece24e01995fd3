// Translation of the reductions of one step. A clause gate c <-> OR(S) gets
// the resolvent's place in the GRAT proof, and every reduced variable a new
// countermodel entry that falsifies its literal while c is false; then (c)
// follows from the parents by unit propagation. Merged reductions are first
// joined to c by a chain of OR gates t1, ..., tK (tK stands for the whole
// unreduced clause), derived as (tK), and peeled off again one lemma pair at
// a time until (c) remains.
//
// S is the resolvent without its tailing literals: those of the reduced
// kind in the block of the shallowest reduced variable or after it. The
// step reduces them as well, so that c reads only variables quantified
// before every variable the step gives an entry: a function never reads
// one of its own block (two arrays could read each other) or of a later
// one. (c) then stands for a subclause of the resolvent, which serves every
// later step in its place.
#include <algorithm>
#include <cassert>

#include "proof_translator.h"
#include "variable_kind.h"

// The tailing literals of the resolvent, added to the reduced ones. Proofs
// that reduce every tailing literal at once (DepQBF's do) have none.
void ProofTranslator::add_tailing_reductions(StepLists &step, int is_term) {
  unsigned shallowest = unbounded_depth;
  for (int lit : step.reduced)
    shallowest = std::min(shallowest, classify(var_data, lit, is_term).depth);
  for (int lit : clauses[step.result_id]) {
    const VariableKind k = classify(var_data, lit, is_term);
    if (!k.primary && k.depth >= shallowest)
      step.tailing.push_back(lit);
  }
  step.reduced.insert(step.reduced.end(), step.tailing.begin(), step.tailing.end());
}

void ProofTranslator::translate_reductions(StepLists &step) {
  stats.reduction_steps++;
  if (step.shadow.empty() && conflict_id) {
    skip_reductions_after_conflict(step);
    return;
  }

  const int c = get_fresh_variable();
  const OrGateIds clause_gate = certificate->or_gate(c, step.shadow);
  const int g = clause_gate.all_inputs(); // (S | -c)
  grat_ids[step.result_id] = g;
  if (step.shadow.empty())
    conflict_id = g;
  step.chain.push_back(c);

  build_merge_chain(step, c);
  for (int a : step.simple)
    step.simple_entries.push_back(add_simple_entry(a, c, step.prop_hints));

  const int last = step.chain.back();
  step.chain.pop_back();
  // Without merged reductions there is no chain lemma to drop.
  if (!step.chain_lemmas.empty())
    step.chain_lemmas.pop_back();

  // Every .qrat line of the step holds a prefix of U (the merged lemmas
  // only drop and restore literals at its end), so U is formatted once, if
  // the .qrat is written at all.
  if (qrat_writer.writes())
    step.unreduced_text.format(step.unreduced);
  write_unreduced_lemmas(step, last, clause_gate);
  step.link_hints.clear();
  step.eflit_hints.clear();
  write_merged_reduction_lemmas(step, c);
  write_simple_reduction_lines(step);
  record_propagations(step);
}

// Another empty constraint after the proof has reached its conflict: its
// unit lemma (c) would be propagated next to the already falsified conflict
// clause, and its countermodel entries would need (c) at the top level for
// every later use. The step is checked but adds nothing to the outputs; the
// conflict clause stands for the empty resolvent.
void ProofTranslator::skip_reductions_after_conflict(StepLists &step) {
  grat_ids[step.result_id] = conflict_id;
}

// t_k <-> (t_(k-1) | e_k) with t_0 = c. For k > 1 the lemma (t_k | -c) makes
// each chain gate reachable from c in one hint.
void ProofTranslator::build_merge_chain(StepLists &step, int gate) {
  for (int m : step.merged_reduced) {
    const int prev = step.chain.back();
    const int t = get_fresh_variable();
    step.chain.push_back(t);
    const int e = get_eflit(m, get_phase(step.result_id, m));
    step.gate_inputs.assign({prev, e});
    const OrGateIds link = certificate->or_gate(t, step.gate_inputs);
    step.link_hints.push_back(link.input(0));          // (-prev | t)
    step.eflit_hints.push_back(link.input(1));         // (-e | t)
    step.chain_conflicts.push_back(link.all_inputs()); // (prev | e | -t)
    if (step.link_hints.size() > 1) {
      step.lemma.assign({t, -gate});
      rup_writer.write_clause(step.lemma);
      grat.open_rup_lemma(-rup_writer.clause_count);
      grat.unit(step.link_hints.back());
      grat.close_rup_lemma(step.chain_lemmas.back());
      step.chain_lemmas.push_back(-rup_writer.clause_count);
    } else {
      step.chain_lemmas.push_back(step.link_hints.back());
    }
  }
}

// The unit lemma of the last chain gate (c without merged reductions), from
// the parents: once through the left parent with the pivot when merges need
// bridging, then through the right one.
void ProofTranslator::write_unreduced_lemmas(StepLists &step, int last,
                                             const OrGateIds &clause_gate) {
  const FormattedLiterals &text = step.unreduced_text;
  assert(!qrat_writer.writes() || text.ends.size() == step.unreduced.size() + 1);
  auto common_hints = [&]() {
    grat.rev_unit_sequence(step.link_hints);
    grat.rev_unit_sequence(step.eflit_hints);
    for (size_t i = 0; i < step.shadow.size(); i++)
      grat.unit(clause_gate.input(i));
    grat.unit_sequence(step.prop_hints);
  };

  if (!step.merged.empty()) {
    step.lemma.assign({step.pivot, last});
    rup_writer.write_clause(step.lemma);
    qrat_writer << step.pivot << " ";
    qrat_writer.write_clause(text, step.unreduced.size());
    const int pivot_lemma = last_lemma(); // (p | last)
    grat.open_rup_lemma(pivot_lemma);
    common_hints();
    grat.unit_sequence(step.left_hints);
    grat.close_rup_lemma(grat_ref(step.left_id));

    step.lemma.assign({last});
    rup_writer.write_clause(step.lemma);
    qrat_writer.write_clause(text, step.unreduced.size());
    grat.open_rup_lemma(last_lemma());
    grat.unit(pivot_lemma);
    common_hints();
    grat.unit_sequence(step.right_hints);
    grat.close_rup_lemma(grat_ref(step.right_id));
  } else {
    step.lemma.assign({last});
    rup_writer.write_clause(step.lemma);
    qrat_writer.write_clause(text, step.unreduced.size());
    grat.open_rup_lemma(-rup_writer.clause_count);
    common_hints();
    if (step.right_id)
      grat.unit(grat_ref(step.right_id));
    grat.close_rup_lemma(grat_ref(step.left_id));
  }
  grat.unit_clause(-rup_writer.clause_count);
}

// From the last merged reduction to the first: its countermodel entry, then
// (t_(k-1) | -ph) and (t_(k-1)), with the .qrat clauses and reductions that
// remove u and -u from the unreduced clause.
void ProofTranslator::write_merged_reduction_lemmas(StepLists &step, int gate) {
  std::vector<int> &U = step.unreduced;
  std::vector<int> &B = step.chain_lemmas;
  std::vector<int> &D = step.chain_conflicts;
  for (size_t k = step.merged_reduced.size(); k-- > 0;) {
    const int u = step.merged_reduced[k];
    const int ph = get_phase(step.result_id, u);
    const int e = get_eflit(u, ph);
    const int last = step.chain.back();
    step.chain.pop_back();
    assert(!U.empty());
    U.pop_back();

    step.merged_entries.push_back(add_merged_entry(u, ph, gate));
    const MergedEntry &entry = step.merged_entries.back();
    const EquivGateIds e_def =
        recorded_ids(eflit_def_ids, e, "no definition clauses of an eflit");

    step.lemma.assign({last, -ph});
    rup_writer.write_clause(step.lemma);
    U.push_back(-ph);
    U.push_back(u);
    qrat_writer.write_clause(U);
    U.pop_back();
    qrat_writer << "u " << u << " ";
    qrat_writer.write_clause(U);
    U.pop_back();
    const int phase_lemma = last_lemma(); // (last | -ph)
    grat.open_rup_lemma(phase_lemma);
    if (!B.empty())
      grat.unit(B.back());
    grat.unit(entry.g1.all_inputs()); // (c | -ph | -g1)
    grat.unit(entry.w.input(0));      // (g1 | -w)
    grat.rev_unit_sequence(false_propagations[u]);
    grat.unit(e_def.not_b_from_not_a()); // (-e | u | -ph)
    grat.close_rup_lemma(D.back());

    step.lemma.assign({last});
    rup_writer.write_clause(step.lemma);
    U.push_back(-u);
    qrat_writer.write_clause(U);
    U.pop_back();
    qrat_writer << "u " << -u << " ";
    qrat_writer.write_clause(U);
    grat.open_rup_lemma(last_lemma());
    grat.unit(phase_lemma);
    if (!B.empty()) {
      grat.unit(B.back());
      B.pop_back();
    }
    grat.unit(entry.g2.all_inputs()); // (c | ph | -g2)
    grat.unit(entry.h1.input(0));     // (g2 | h1)
    grat.unit(entry.g1.input(1));     // (ph | g1)
    grat.unit(entry.w.all_inputs());  // (-g1 | -h1 | w)
    grat.rev_unit_sequence(true_propagations[u]);
    grat.unit(e_def.b_from_a()); // (-e | -u | ph)
    grat.close_rup_lemma(D.back());
    grat.unit_clause(-rup_writer.clause_count);

    finish_merged_entry(u, entry.tail);
    D.pop_back();
  }
}

// From the last simple reduction to the first: the .qrat reduction that
// removes it from the unreduced clause; the last clause left is S. Each line
// "u a l1 ... lk 0" is put together from the formatted U: the reduced
// literal a is the one just dropped from its end, so its text follows that
// of l1 ... lk.
void ProofTranslator::write_simple_reduction_lines(StepLists &step) {
  std::vector<int> &U = step.unreduced;
  assert(!qrat_writer.writes() || step.unreduced_text.ends.size() >= U.size() + 1);
  for (size_t k = step.simple.size(); k-- > 0;) {
    assert(!U.empty() && U.back() == step.simple[k]);
    U.pop_back();
    qrat_writer.write_reduction(step.unreduced_text, U.size());
  }
}
