// Checking of resolution and reduction steps. Clauses and (negated) terms
// share these rules with the roles of the quantifiers exchanged: the primary
// variables (existential for clauses, universal for terms) are the possible
// pivots, the secondary ones can be merged or reduced.
//
// All constraints are canonical, so membership is decided by forward-only
// oracles or binary search, and no clause is ever sorted or copied here.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "proof_translator.h"
#include "variable_kind.h"

/*------------------------------------------------------------------------*/

// The check literal by literal, in the order of its messages: first the c1
// literals, then the pivot and the merges, then the c2 literals, then the
// resolvent. It names the first fault it meets.
int ProofTranslator::check_resolution_in_order(const std::vector<int> &c1,
                                               const std::vector<int> &c2,
                                               const std::vector<int> &resolvent,
                                               std::vector<int> &merged,
                                               std::vector<int> &reduced,
                                               int is_term) const {
  std::ostream &out = *step_messages;
  // A secondary literal may only be removed behind every primary literal of
  // the resolvent. When the resolvent has no primary literal at all, every
  // secondary literal is tailing (including outermost free variables, which
  // check_reduction has entered at depth 0).
  unsigned primary_depth = 0;
  bool has_primary = false;
  int deepest = 0;
  for (int lit : resolvent) {
    const VariableKind k = classify(var_data, lit, is_term);
    if (!k.primary)
      continue;
    has_primary = true;
    if (k.depth == unbounded_depth) {
      primary_depth = unbounded_depth;
      deepest = std::abs(lit);
    } else if (k.depth > primary_depth) {
      primary_depth = k.depth;
      deepest = std::abs(lit);
    }
  }

  SortedQueryOracle in_c2(c2, compare_lits_weak);
  SortedQueryOracle in_resolvent(resolvent, compare_lits_weak);
  unsigned smallest_merged_depth = unbounded_depth;
  int pivot = 0;
  for (int lit : c1) {
    const VariableKind k = classify(var_data, lit, is_term);
    if (in_c2.has(-lit)) {
      if (k.primary) {
        if (pivot && pivot != lit) {
          out << lit << ": duplicate pivot (already have " << pivot << ")\n";
          return 0;
        }
        pivot = lit;
      } else {
        if (merged.empty() || std::abs(merged.back()) != std::abs(lit))
          merged.push_back(lit);
        smallest_merged_depth = std::min(smallest_merged_depth, k.depth);
      }
    }
    if (in_resolvent.has(lit))
      continue;
    if (k.primary) {
      if (lit != pivot) {
        out << lit << ": primary reduction in c1\n";
        return 0;
      }
    } else if (has_primary && k.depth <= primary_depth) {
      out << "non-tailing reduction in c1: " << lit << " reduced in the presence of "
          << deepest << " (claimed pivot " << pivot << ")\n";
      return 0;
    } else
      reduced.push_back(lit);
  }

  if (!pivot) {
    out << "no pivot\n";
    return 0;
  }

  const unsigned pivot_depth = classify(var_data, pivot, is_term).depth;
  if (smallest_merged_depth < pivot_depth) {
    out << "illegal merge\npivot: " << pivot << "\nillegally merged variables: ";
    if (pivot_depth != unbounded_depth)
      for (int lit : merged)
        if (classify(var_data, lit, is_term).depth < pivot_depth)
          out << lit << " ";
    out << "\n";
    return 0;
  }

  // The oracle on reduced sees only the c1 literals: its size is fixed now,
  // before the c2 literals are appended below.
  SortedQueryOracle in_reduced(reduced, compare_lits_weak);
  in_resolvent.rewind();
  for (int lit : c2) {
    if (in_reduced.has(lit) || in_resolvent.has(lit))
      continue;
    const VariableKind k = classify(var_data, lit, is_term);
    if (k.primary) {
      if (lit != -pivot) {
        out << lit << ": primary reduction in c2\n";
        return 0;
      }
    } else if (k.depth < primary_depth) {
      out << "\n" << lit << ": non-tailing reduction in c2\n";
      return 0;
    } else
      reduced.push_back(lit);
  }

  SortedQueryOracle in_c1(c1, compare_lits_weak);
  in_c2.rewind();
  for (int lit : resolvent)
    if (!in_c1.has(lit) && !in_c2.has(lit)) {
      out << "introduction of literals into resolvent\n";
      return 0;
    }

  // A clause that keeps a literal of the pivot is a weakening of the
  // resolvent, not the resolvent: the lemmas of the step derive the clause
  // without the pivot, and a proof line that holds it would stand for a
  // clause that was never derived.
  for (int lit : resolvent)
    if (lit == pivot || lit == -pivot) {
      out << lit << ": pivot variable kept in resolvent\n";
      return 0;
    }

  return pivot;
}

namespace {

// A cursor over a canonical constraint that knows the variable at its head
// (none_left past the end, above every variable).
constexpr uint32_t none_left = UINT32_MAX;

struct VariableCursor {
  const int *p, *end;
  uint32_t head;
  explicit VariableCursor(const std::vector<int> &c)
      : p(c.data()), end(c.data() + c.size()),
        head(p != end ? magnitude(*p) : none_left) {}

  // The literals of variable x at the head as a mask: bit 0 for -x, bit 1
  // for x; the cursor moves past them.
  unsigned take(uint32_t x) {
    if (head != x)
      return 0;
    unsigned bits = 2;
    if (*p++ < 0) {
      bits = 1;
      if (p != end && *p == static_cast<int>(x)) {
        p++;
        bits = 3;
      }
    }
    head = p != end ? magnitude(*p) : none_left;
    return bits;
  }
};

// Skips the run of literals that the resolvent keeps from one parent, one
// literal per variable, while the other parent's next variable lies further
// on: mostly a step resolves a long clause with a short one, and the
// resolvent is the long one with a few literals changed. Each literal skipped
// is a variable that the merge would keep as it is; anything else (a pair of
// a merged variable, a literal out of order, 0 or INT_MIN) is left to it.
// Inlined: it runs twice per variable the merge visits, mostly over a few
// literals only.
__attribute__((always_inline)) inline void skip_kept_run(VariableCursor &from,
                                                         VariableCursor &resolvent,
                                                         uint32_t bound,
                                                         uint32_t &previous) {
  const int *const p_begin = from.p, *const q_begin = resolvent.p;
  // Most calls find no run at all: settle those before any set-up.
  if (p_begin == from.end || q_begin == resolvent.end || *p_begin != *q_begin)
    return;
  const size_t n = std::min(from.end - p_begin, resolvent.end - q_begin);
  // Variables above INT_MAX (INT_MIN) are left to the merge like those at or
  // past the other parent's head.
  const uint32_t limit = std::min<uint32_t>(bound, uint32_t(INT_MAX) + 1);
  uint32_t last = previous;
  size_t i = 0;
  // Strictly increasing variables also stop the run at a 0 and at the
  // second literal of a pair -x x.
  for (; i < n; i++) {
    const int lit = p_begin[i];
    const uint32_t m = magnitude(lit);
    if (lit != q_begin[i] || m >= limit || m <= last)
      break;
    last = m;
  }
  if (!i)
    return;
  // The first literal of a pair in either constraint belongs to the merge
  // too: give it back.
  const int *p = p_begin + i, *q = q_begin + i;
  if ((p != from.end && magnitude(*p) == last) ||
      (q != resolvent.end && magnitude(*q) == last)) {
    p--, q--, i--;
    if (!i)
      return;
    last = magnitude(p[-1]);
  }
  previous = last;
  from.p = p;
  from.head = p != from.end ? magnitude(*p) : none_left;
  resolvent.p = q;
  resolvent.head = q != resolvent.end ? magnitude(*q) : none_left;
}

constexpr unsigned negative_bit = 1, positive_bit = 2;

// The same literals seen from the other constraint: -x for x and x for -x.
inline unsigned opposite(unsigned mask) { return ((mask & 1) << 1) | (mask >> 1); }

} // namespace

// One merge over the three canonical constraints, variable by variable, with
// one var_data lookup per variable. The conditions that depend on the whole
// resolvent (its deepest primary literal) or on the pivot found later are
// decided at the end. Anything that does not pass, and any input that is not
// canonical, goes to the in-order check, which then finds the same fault and
// reports it in its order; a passed step gets the same lists either way.
int ProofTranslator::check_resolution(const std::vector<int> &c1,
                                      const std::vector<int> &c2,
                                      const std::vector<int> &resolvent,
                                      std::vector<int> &merged, std::vector<int> &reduced,
                                      int is_term) {
  auto in_order = [&] {
    merged.clear();
    reduced.clear();
    return check_resolution_in_order(c1, c2, resolvent, merged, reduced, is_term);
  };
  if (!merged.empty() || !reduced.empty())
    return check_resolution_in_order(c1, c2, resolvent, merged, reduced, is_term);

  VariableCursor in_c1(c1), in_c2(c2), in_resolvent(resolvent);
  uint32_t previous = 0;
  unsigned primary_depth = 0, pivot_depth = 0;
  bool has_primary = false;
  unsigned smallest_merged_depth = unbounded_depth;
  bool c1_reduced = false; // a secondary c1 literal removed
  unsigned smallest_c1_reduced = unbounded_depth;
  unsigned smallest_c2_reduced = unbounded_depth;
  int c2_primary_reduced = 0; // the one primary c2 literal the resolvent lacks
  int pivot = 0;
  std::vector<int> c2_reduced;

  for (;;) {
    skip_kept_run(in_c1, in_resolvent, in_c2.head, previous);
    skip_kept_run(in_c2, in_resolvent, in_c1.head, previous);
    const uint32_t x = std::min(std::min(in_c1.head, in_c2.head), in_resolvent.head);
    if (x == none_left)
      break;
    // Not canonical, or literal 0 or INT_MIN, which have no variable of
    // their own: the in-order check gives them its meaning.
    if (x <= previous || x > INT_MAX)
      return in_order();
    previous = x;
    const unsigned a = in_c1.take(x), b = in_c2.take(x), r = in_resolvent.take(x);
    if (r & ~(a | b))
      return in_order(); // introduced into the resolvent
    const unsigned clash = a & opposite(b);
    if (!(clash | ((a | b) & ~r)))
      continue; // the common case: kept as it is, whatever its quantifier

    const VariableKind kind = classify(var_data, static_cast<int>(x), is_term);
    if (kind.primary && clash && r)
      return in_order(); // the pivot kept in the resolvent
    const unsigned c1_removed = a & ~r, c2_removed = b & ~r & (kind.primary ? 3u : ~a);
    if (!(clash | c1_removed | c2_removed))
      continue;

    for (unsigned bit : {negative_bit, positive_bit}) {
      if (!(a & bit))
        continue;
      const int lit = bit == positive_bit ? static_cast<int>(x) : -static_cast<int>(x);
      if (clash & bit) {
        if (kind.primary) {
          if (pivot && pivot != lit)
            return in_order();
          pivot = lit;
          pivot_depth = kind.depth;
        } else {
          if (merged.empty() || magnitude(merged.back()) != x)
            merged.push_back(lit);
          smallest_merged_depth = std::min(smallest_merged_depth, kind.depth);
        }
      }
      if (!(c1_removed & bit))
        continue;
      if (kind.primary) {
        if (lit != pivot)
          return in_order();
      } else {
        c1_reduced = true;
        smallest_c1_reduced = std::min(smallest_c1_reduced, kind.depth);
        reduced.push_back(lit);
      }
    }

    // A secondary c2 literal already reduced from c1 is not reduced again.
    for (unsigned bit : {negative_bit, positive_bit}) {
      if (!(c2_removed & bit))
        continue;
      const int lit = bit == positive_bit ? static_cast<int>(x) : -static_cast<int>(x);
      if (kind.primary) {
        if (c2_primary_reduced)
          return in_order();
        c2_primary_reduced = lit;
      } else {
        smallest_c2_reduced = std::min(smallest_c2_reduced, kind.depth);
        c2_reduced.push_back(lit);
      }
    }
  }

  // Only a reduction asks for the deepest primary literal of the resolvent.
  if (c1_reduced || !c2_reduced.empty())
    for (int lit : resolvent) {
      const VariableKind kind = classify(var_data, lit, is_term);
      if (kind.primary) {
        has_primary = true;
        primary_depth = std::max(primary_depth, kind.depth);
      }
    }
  if (!pivot || (has_primary && c1_reduced && smallest_c1_reduced <= primary_depth) ||
      smallest_merged_depth < pivot_depth ||
      (c2_primary_reduced && c2_primary_reduced != -pivot) ||
      (!c2_reduced.empty() && smallest_c2_reduced < primary_depth))
    return in_order();
  reduced.insert(reduced.end(), c2_reduced.begin(), c2_reduced.end());
  return pivot;
}

/*------------------------------------------------------------------------*/

// Both passes walk c1 and c2 like a merge, so the variables come in
// increasing order; a clash is two opposite literals of one variable.
std::vector<int> ProofTranslator::resolve(const std::vector<int> &c1,
                                          const std::vector<int> &c2, int is_term) {
  const size_t n1 = c1.size(), n2 = c2.size();

  unsigned primary_depth = 0;
  auto account = [&](int lit) {
    const VariableKind k = classify(var_data, lit, is_term);
    if (k.primary && (k.depth > primary_depth))
      primary_depth = k.depth;
  };
  for (size_t i = 0, j = 0; i < n1 || j < n2;) {
    if (j == n2)
      account(c1[i++]);
    else if (i == n1)
      account(c2[j++]);
    else if (c1[i] == c2[j]) {
      account(c1[i]);
      i++, j++;
    } else if (std::abs(c1[i]) == std::abs(c2[j]))
      i++, j++; // the pivot, or a merge, adds no depth
    else if (std::abs(c1[i]) < std::abs(c2[j]))
      account(c1[i++]);
    else
      account(c2[j++]);
  }

  std::vector<int> result;
  result.reserve(n1 + n2);
  auto keep_if_surviving = [&](int lit, const VariableKind &k) {
    if (k.primary || k.depth < primary_depth)
      result.push_back(lit);
  };
  auto keep = [&](int lit) { keep_if_surviving(lit, classify(var_data, lit, is_term)); };
  for (size_t i = 0, j = 0; i < n1 || j < n2;) {
    if (j == n2)
      keep(c1[i++]);
    else if (i == n1)
      keep(c2[j++]);
    else if (c1[i] == c2[j]) {
      keep(c1[i]);
      i++, j++;
    } else if (std::abs(c1[i]) == std::abs(c2[j])) {
      const VariableKind k = classify(var_data, c1[i], is_term);
      if (k.primary)
        i++, j++;
      else if (c1[i] < 0) // merge: the negative literal now, the positive later
        keep_if_surviving(c1[i++], k);
      else
        keep_if_surviving(c2[j++], k);
    } else if (std::abs(c1[i]) < std::abs(c2[j]))
      keep(c1[i++]);
    else
      keep(c2[j++]);
  }
  return result;
}

/*------------------------------------------------------------------------*/

// Here an undeclared variable is a free variable of the formula: existential
// in an outermost block, which is how it is entered into var_data.
int ProofTranslator::check_reduction(const std::vector<int> &parent,
                                     const std::vector<int> &reduct,
                                     std::vector<int> &reduced, int is_term) {
  const bool term = is_term != 0;
  unsigned primary_depth = 0;
  bool has_primary = false;
  for (int lit : reduct) {
    const qdata q = var_data[std::abs(lit)];
    if ((q.universal != 0) == term) {
      has_primary = true;
      primary_depth = std::max(primary_depth, static_cast<unsigned>(q.depth));
    }
  }

  // Without a primary literal in the reduct every secondary literal is
  // tailing; a depth test against 0 would refuse free variables at depth 0.
  // Both constraints are canonical, so one forward walk over the other one
  // answers each membership question.
  size_t in_reduct = 0;
  for (int lit : parent) {
    while (in_reduct < reduct.size() && compare_lits(reduct[in_reduct], lit))
      in_reduct++;
    if (in_reduct < reduct.size() && reduct[in_reduct] == lit)
      continue;
    const qdata q = var_data[std::abs(lit)];
    if ((q.universal != 0) == term)
      return 0;
    if (has_primary && q.depth <= primary_depth)
      return 0;
    reduced.push_back(lit);
  }

  size_t in_parent = 0;
  for (int lit : reduct) {
    while (in_parent < parent.size() && compare_lits(parent[in_parent], lit))
      in_parent++;
    if (in_parent == parent.size() || parent[in_parent] != lit)
      return -2;
  }
  return 1;
}

/*------------------------------------------------------------------------*/

// Sorts the reduced literals by their phase into simple and merged
// reductions. The statistics count the proof's own reductions only: the
// tailing literals at the end of the list are reduced by the translation.
void ProofTranslator::split_reduction_step(StepLists &step) {
  assert(step.tailing.size() <= step.reduced.size());
  const size_t own = step.reduced.size() - step.tailing.size();
  for (size_t i = 0; i < step.reduced.size(); i++) {
    const int lit = step.reduced[i];
    const bool counted = i < own;
    if (std::abs(get_phase(step.result_id, lit)) == positive_phase) {
      step.simple.push_back(lit);
      stats.simple_reductions += counted;
      stats.literal_reductions += counted;
    } else if (lit > 0) { // a merged variable reduced in both signs counts once
      step.merged_reduced.push_back(lit);
      stats.merged_reductions += counted;
      stats.literal_reductions += counted;
    }
  }
}
