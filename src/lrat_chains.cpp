#include "lrat_chains.h"

#include <cassert>
#include <system_error>

LRATChains::LRATChains(const std::string &lrat, bool binary, const std::string &grat,
                       int variables, int32_t clauses)
    : grat_name(grat), last_added(clauses) {
  var_state.assign(static_cast<size_t>(variables) + 1, 0);
  unit_of.assign(var_state.size(), 0);
  if (!lrat.empty())
    out.reset(new LRATOutput(lrat, binary));
  try {
    worker = std::thread(&LRATChains::run, this);
  } catch (const std::system_error &) {
  }
}

LRATChains::~LRATChains() {
  if (!worker.joinable())
    return;
  ring.stop();
  worker.join();
}

/*------------------------------------------------------------------------*/
// Handing the records over.

bool LRATChains::make_room(size_t n) {
  if (fill && !hand_over())
    return false;
  if (n > ring.filling().size())
    ring.filling().resize(n);
  return true;
}

// Without a thread the block is worked through at once, in the caller's.
bool LRATChains::hand_over() {
  const size_t n = fill;
  fill = 0;
  handed++;
  if (worker.joinable())
    return ring.hand_over(n);
  const int32_t *block = ring.filling().data();
  if (!failed && !work_through(block, block + n))
    failed = true;
  else
    worked.fetch_add(1, std::memory_order_release);
  return !failed;
}

void LRATChains::run() {
  ring.work_through_all([this](const int32_t *data, size_t size) {
    if (!work_through(data, data + size))
      return false;
    worked.fetch_add(1, std::memory_order_release);
    return true;
  });
}

bool LRATChains::finish() {
  if (fill)
    hand_over();
  if (worker.joinable()) {
    ring.finish();
    worker.join();
  }
  if (out)
    out->close();
  return error.empty();
}

/*------------------------------------------------------------------------*/
// Making the chains, in the thread.

bool LRATChains::work_through(const int32_t *p, const int32_t *end) {
  while (p < end) {
    const int32_t kind = *p++;
    bool made = true;
    if (kind == lemma_record)
      made = lemma(p);
    else if (kind == unit_record)
      unit(p);
    else if (kind == line_record)
      line(p);
    else if (kind == remove_record)
      remove(p);
    else if (kind == variables_record)
      grow_variables_to(*p++);
    else {
      assert(kind == final_record);
      made = final_conflict(p);
    }
    if (!made)
      return false;
    // The clauses of the next lemma are fetched while this one's line is
    // handed on.
    if (p < end && *p == lemma_record)
      prefetch_lemma(p, end);
  }
  return true;
}

void LRATChains::prefetch_lemma(const int32_t *p, const int32_t *end) const {
  const int32_t *clause = p + 1;
  if (clause + clause_values + 1 > end)
    return;
  const size_t k = static_cast<size_t>(clause[clause_values]) + 2;
  for (size_t i = 0; i < k && clause + clause_values <= end; i++) {
    if (const int32_t *e = entry_of(clause))
      __builtin_prefetch(e);
    clause += clause_values + (i == 0);
  }
}

void LRATChains::grow_variables_to(int var) {
  const size_t n = static_cast<size_t>(var) + 1;
  if (n <= var_state.size())
    return;
  var_state.resize(n + n / 2, 0);
  unit_of.resize(var_state.size(), 0);
}

void LRATChains::new_chain() {
  uint8_t *const state = var_state.data();
  const int *const vars = touched.data();
  for (size_t i = 0; i < touched_count; i++)
    state[vars[i]] &= static_cast<uint8_t>(~(local_pos | local_neg));
  touched_count = 0;
  chain.clear();
  conflict_found = false;
}

namespace {
// A clause of a record as its store entry holds it; lrat_id 0 for one that
// is not in the store.
struct Held {
  int32_t id, lrat_id;
  size_t n;
  const int32_t *lits;
};
inline Held take_clause(const int32_t *&p) {
  const int32_t *const e = LRATChains::entry_of(p);
  const Held held = e ? Held{p[0], e[1], static_cast<size_t>(e[2]), e + 3}
                      : Held{p[0], 0, 0, nullptr};
  p += LRATChains::clause_values;
  return held;
}
// Past a clause of a record that the chain does not need.
inline void skip_clause(const int32_t *&p) { p += LRATChains::clause_values; }
} // namespace

// A hint becomes unit under the chain's assignment once the literals that
// are false at the top level are: their unit clauses go first. The
// conflict clause must end up falsified.
bool LRATChains::add_hint(const int32_t *&p, int32_t lemma_id, bool conflict) {
  const Held clause = take_clause(p);
  const int32_t id = clause.id, lrat_id = clause.lrat_id;
  if (!lrat_id)
    return fail(grat_name + ": clause " + std::to_string(id) +
                " is used but not available");
  const size_t n = clause.n;
  const int32_t *const c = clause.lits;
  int unit = 0;
  // The table is read through a pointer of its own: stores of bytes may
  // alias anything, and the vector's bounds would be loaded again for
  // every literal.
  const uint8_t *const state = var_state.data();
  for (size_t i = 0; i < n; i++) {
    const int l = c[i];
    const uint8_t s = state[var_of(l)];
    // l false in the chain, or false at the top level.
    if (s & ((local_neg | top_neg) >> negative(l))) {
      if (s & (local_neg >> negative(l)))
        continue;
      chain.push_back(unit_of[var_of(l)]);
      set_locally(-l);
      continue;
    }
    if (unit && unit != l)
      return fail("clause " + std::to_string(id) + " is not unit in the chain of lemma " +
                  std::to_string(lemma_id));
    unit = l;
  }
  chain.push_back(lrat_id);
  if (!unit)
    conflict_found = true;
  else if (conflict)
    return fail("conflict clause " + std::to_string(id) + " is not falsified");
  else
    set_locally(unit);
  return true;
}

// The lemma's literals are negated in the chain; its hints follow until one
// of them is falsified, or a literal of the lemma is true at the top level
// (its unit clause implies the lemma).
bool LRATChains::lemma(const int32_t *&p) {
  const Held lemma = take_clause(p);
  assert(lemma.lrat_id);
  const int32_t id = lemma.lrat_id;
  const size_t n = lemma.n;
  const int *const c = lemma.lits;
  new_chain();
  int32_t implied = 0;
  bool repeated = false;
  // set_locally for every literal, with the table and the marks read
  // through pointers of their own (see add_hint).
  if (touched_count + n > touched.size())
    touched.resize(2 * (touched_count + n) + 64);
  uint8_t *state = var_state.data();
  size_t vars = var_state.size();
  int *const marked = touched.data();
  size_t marks = touched_count;
  for (size_t i = 0; i < n; i++) {
    const int l = c[i];
    const int var = var_of(l);
    if (static_cast<size_t>(var) >= vars) {
      grow_variables_to(var);
      state = var_state.data();
      vars = var_state.size();
    }
    const uint8_t s = state[var];
    if (s & (top_pos << negative(l)))
      implied = unit_of[var];
    const uint8_t negated = static_cast<uint8_t>(local_neg >> negative(l));
    repeated |= (s & negated) != 0;
    if (!(s & (local_pos | local_neg)))
      marked[marks++] = var;
    state[var] = static_cast<uint8_t>(s | negated);
  }
  touched_count = marks;
  const size_t hints = static_cast<size_t>(*p++);
  for (size_t i = 0; i < hints; i++)
    if (implied || conflict_found)
      skip_clause(p);
    else if (!add_hint(p, id, false))
      return false;
  if (implied) {
    chain.assign(1, implied);
    skip_clause(p);
  } else if (conflict_found)
    skip_clause(p);
  else if (!add_hint(p, id, true))
    return false;
  if (repeated) {
    without_repetitions(c, n, var_state.data(), lits);
    add_line(id, lits.data(), lits.size(), chain);
  } else
    add_line(id, c, n, chain);
  return true;
}

// A clause of a unit-propagation item sets its one literal that is not
// false at the top level (the store checked that there is one). Its unit
// clause is the clause itself, or a unit lemma derived from it.
void LRATChains::unit(const int32_t *&p) {
  const int32_t derived = *p++;
  const Held clause = take_clause(p);
  assert(clause.lrat_id);
  const int32_t lrat_id = clause.lrat_id;
  const size_t n = clause.n;
  const int32_t *const c = clause.lits;
  new_chain();
  int unit = 0;
  for (size_t i = 0; i < n; i++) {
    const int l = c[i];
    const uint8_t s = var_state[var_of(l)];
    if (s & (top_neg >> negative(l))) {
      if (!(s & (local_neg >> negative(l))))
        chain.push_back(unit_of[var_of(l)]);
      set_locally(-l);
      continue;
    }
    unit = l;
  }
  assert(unit && (derived != 0) == !chain.empty());
  const int var = var_of(unit);
  if (derived) {
    chain.push_back(lrat_id);
    add_line(derived, &unit, 1, chain);
    unit_of[var] = derived;
  } else
    unit_of[var] = lrat_id;
  var_state[var] |= static_cast<uint8_t>(top_pos << negative(unit));
}

bool LRATChains::final_conflict(const int32_t *&p) {
  const int32_t id = *p++;
  new_chain();
  if (!add_hint(p, id, true))
    return false;
  add_line(id, nullptr, 0, chain);
  return true;
}

void LRATChains::line(const int32_t *&p) {
  const int32_t id = *p++;
  const size_t n = static_cast<size_t>(*p++);
  const int *const c = p;
  p += n;
  chain.assign(1, *p++);
  add_line(id, c, n, chain);
}

void LRATChains::remove(const int32_t *&p) {
  const size_t k = static_cast<size_t>(*p++);
  if (out)
    out->remove(last_added, p, k);
  p += k;
}

void LRATChains::add_line(int32_t id, const int *c, size_t n,
                          const std::vector<int32_t> &hints) {
  last_added = id;
  if (out)
    out->add(id, c, n, hints);
}
