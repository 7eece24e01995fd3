// Lemmas that tie a new eflit E of a merged variable x to the parents' view
// of x. With pivot p and the new phase v <-> (p ? b : a), the left parent
// (where p is false) gives (E | p | -eL) and the right parent (where p is
// true) gives (E | -p | -eR). A side with a phase variable needs a helper
// lemma first; a side with a constant phase needs one lemma only.
#include "proof_translator.h"

namespace {

const char *const no_phase_definition = "no definition clauses of a phase variable";
const char *const no_eflit_definition = "no definition clauses of an eflit";

} // namespace

void ProofTranslator::write_merge_lemmas(int literal, int left_phase, int right_phase,
                                         int pivot, int phase_var, int eflit) {
  const int left_eflit = get_eflit(literal, left_phase);
  const int right_eflit = get_eflit(-literal, right_phase);
  write_merge_side(pivot, left_phase, left_eflit, phase_var, eflit);
  write_merge_side(-pivot, right_phase, right_eflit, phase_var, eflit);
}

// q is the pivot literal of this side, phase the side's phase c of x and
// side_eflit its representation e of x (x or -x for a constant phase).
void ProofTranslator::write_merge_side(int q, int phase, int side_eflit, int phase_var,
                                       int eflit) {
  const int E = eflit, e = side_eflit, c = phase;
  const PhaseSideIds v_def =
      recorded_ids(phase_def_ids, PivotPhasePair{q, phase_var}, no_phase_definition);
  const EquivGateIds E_def = recorded_ids(eflit_def_ids, E, no_eflit_definition);
  std::vector<int> &clause = step_lists.lemma;

  auto write_both = [&](std::initializer_list<int> lits) {
    clause.assign(lits);
    rup_writer.write_clause(clause, qrat_writer);
  };

  if (c != positive_phase) {
    // Under -E, -q, e: v is false on this side, so x is false, and
    // (E | x | v) is falsified.
    if (c != negative_phase) {
      write_both({E, q, -e, c});
      grat.open_rup_lemma(last_lemma());
      grat.unit(v_def.gives_not_v); // (q | c | -v)
      grat.unit(recorded_ids(eflit_def_ids, e, no_eflit_definition)
                    .b_from_a()); // (-e | -x | c)
    } else {
      write_both({E, q, -e});
      grat.open_rup_lemma(last_lemma());
      grat.unit(v_def.gives_not_v); // (q | -v)
    }
    grat.close_rup_lemma(E_def.g_from_neither()); // (E | x | v)
  }
  if (c != negative_phase) {
    // Under -E, -q, e: c holds (from the first lemma), so x and v are true,
    // and (E | -x | -v) is falsified.
    const int phase_lemma = last_lemma(); // (E | q | -e | c) when c is no constant
    write_both({E, q, -e});
    grat.open_rup_lemma(last_lemma());
    if (c != positive_phase) {
      grat.unit(phase_lemma);
      grat.unit(recorded_ids(eflit_def_ids, e, no_eflit_definition)
                    .not_b_from_not_a()); // (-e | x | -c)
    }
    grat.unit(v_def.gives_v);                  // (q | v) or (q | -c | v)
    grat.close_rup_lemma(E_def.g_from_both()); // (E | -x | -v)
  }
  eflit_lemmas[PivotEflitPair{q, E}] = rup_writer.clause_count;
}
