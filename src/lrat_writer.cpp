#include "lrat_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "grat_manager.h"
#include "number_format.h"
#include "number_parse.h"
#include "output_files.h"

/*------------------------------------------------------------------------*/
// Items of the .grat passed over, and a cut one.

// Passes over the rest of an item that ends with 0.
bool LRATWriter::skip_item() {
  int32_t v = 0;
  do
    if (!need(v, "0 ending the item"))
      return false;
  while (v != 0);
  return true;
}

bool LRATWriter::truncated(const char *what) {
  return fail(files.grat + ": truncated item, missing " + std::string(what));
}

/*------------------------------------------------------------------------*/
// Clause store.

const int32_t *LRATWriter::store_clause(int32_t id, int32_t lrat_id, const int *l,
                                        size_t n) {
  assert(id > 0 && static_cast<size_t>(id) < uses.size());
  const int32_t *const entry = store.add(id, lrat_id, l, n, chains->worked_blocks());
  if (!entry)
    store_full();
  return entry;
}

// Whether a literal is repeated. Both checkers take a clause with a
// repeated literal as one with two open literals when it becomes unit.
bool LRATWriter::repeated_literals(const int *clause_lits, size_t n) {
  bool repeated = false;
  uint8_t *const state = var_state.data();
  for (size_t i = 0; i < n; i++) {
    uint8_t &s = state[var_of(clause_lits[i])];
    const uint8_t mark = static_cast<uint8_t>(seen_pos << negative(clause_lits[i]));
    repeated |= (s & mark) != 0;
    s |= mark;
  }
  for (size_t i = 0; i < n; i++)
    state[var_of(clause_lits[i])] &= static_cast<uint8_t>(~(seen_pos | seen_neg));
  return repeated;
}

// The .cnf is read as far as the proof has got: a clause is stored only if
// it will be used. A clause with a repeated literal is used through a copy
// without the repetition, added right away.
bool LRATWriter::load_formula_up_to(int32_t id) {
  bool end;
  while (cnf_loaded < id) {
    const int *c;
    size_t n;
    if (!cnf_in.clause(c, n, end) || end)
      return fail(files.cnf + ": clause " + std::to_string(cnf_loaded + 1) +
                  " missing or not a clause line");
    cnf_loaded++;
    // The clauses are stored one after the other, their table slots are
    // scattered: the slot of a clause a little further on is fetched ahead.
    store.prefetch(cnf_loaded + 16);
    if (!uses[cnf_loaded])
      continue;
    for (size_t i = 0; i < n; i++)
      grow_variables(var_of(c[i]));
    int32_t lrat_id = cnf_loaded;
    if (cnf_in.may_repeat && repeated_literals(c, n)) {
      without_repetitions(c, n, var_state.data(), lits);
      c = lits.data();
      n = lits.size();
      if (!new_id(lrat_id))
        return false;
      int32_t *p = chains->room(4 + n);
      if (!p)
        return false;
      *p++ = LRATChains::line_record;
      *p++ = lrat_id;
      *p++ = static_cast<int32_t>(n);
      p = std::copy(c, c + n, p);
      *p = cnf_loaded;
      deleted.push_back(cnf_loaded);
    }
    if (!store_clause(cnf_loaded, lrat_id, c, n))
      return false;
  }
  return true;
}

/*------------------------------------------------------------------------*/
// First pass: uses per clause, and the number of lemmas.

bool LRATWriter::count_uses() {
  auto use = [&](int32_t id, bool in_unit_item) {
    if (id <= 0)
      return fail(files.grat + ": clause id " + std::to_string(id));
    if (static_cast<size_t>(id) >= uses.size()) {
      uses.resize(static_cast<size_t>(id) + 1 + static_cast<size_t>(id) / 2, 0);
      named_in_unit.resize(uses.size(), false);
    }
    if (uses[id] != many)
      uses[id]++;
    if (in_unit_item)
      named_in_unit[id] = true;
    return true;
  };
  int32_t code = 0, v = 0;
  while (grat.next(code)) {
    switch (code) {
    case GRATManager::RAT_COUNTS:
    case GRATManager::DELETION:
      if (!skip_item())
        return false;
      break;
    case GRATManager::UNIT_PROP:
      while (need(v, "0 ending the unit item") && v != 0)
        if (!use(v, true))
          return false;
      break;
    case GRATManager::RUP_LEMMA:
      if (!need(v, "lemma"))
        return false;
      lemma_total++;
      while (need(v, "0 ending the hints") && v != 0)
        if (!use(v, false))
          return false;
      if (!need(v, "conflict") || !use(v, false))
        return false;
      break;
    case GRATManager::CONFLICT:
      if (!need(v, "conflict") || !use(v, false))
        return false;
      break;
    default:
      return fail(files.grat + ": unknown item code " + std::to_string(code));
    }
    if (!error.empty())
      return false;
  }
  return grat.ok || fail("unable to read file " + files.grat);
}

bool LRATWriter::inputs_read() {
  if (!grat.ok)
    return fail("unable to read file " + files.grat);
  if (!cnf_in.ok())
    return fail("unable to read file " + files.cnf);
  if (!rup_in.ok())
    return fail("unable to read file " + files.rup);
  return true;
}

/*------------------------------------------------------------------------*/
// Second pass.

// The chains learn of every variable beyond their table before a clause
// of the store names it.
void LRATWriter::grow_variables_to(int var) {
  const size_t n = static_cast<size_t>(var) + 1;
  var_state.resize(n + n / 2, 0);
  if (int32_t *p = chains->room(2)) {
    p[0] = LRATChains::variables_record;
    p[1] = var;
  }
}

bool LRATWriter::new_id(int32_t &id) {
  if (next_id == INT32_MAX)
    return fail("too many clauses for 32-bit clause ids");
  id = ++next_id;
  return true;
}

// The entries of the clauses of `refs`.
bool LRATWriter::locate_refs() {
  located.resize(refs.size());
  for (size_t i = 0; i < refs.size(); i++) {
    const LRATStore::Handle h = locate(refs[i]);
    located[i] = h == absent ? nullptr : store.entry(h);
  }
  return error.empty();
}

// Each clause of a unit-propagation item sets one literal at the top level;
// whether its unit clause is the clause itself or a lemma derived from it
// is decided here, by the top level alone.
bool LRATWriter::unit_item() {
  int32_t id = 0;
  while (need(id, "0 ending the unit item") && id != 0) {
    refs.push_back(id);
    const LRATStore::Handle h = locate(id);
    if (h == absent)
      return fail(files.grat + ": unit clause " + std::to_string(id) + " not available");
    const int32_t *const e = store.entry(h);
    const size_t n = static_cast<size_t>(e[2]);
    const int32_t *const c = e + 3;
    bool derived = false;
    int unit = 0;
    for (size_t i = 0; i < n; i++) {
      const int l = c[i];
      if (top_false(l)) {
        derived = true;
        continue;
      }
      if ((unit && unit != l) || top_true(l))
        return fail("clause " + std::to_string(id) + " is not unit at the top level");
      unit = l;
    }
    if (!unit)
      return fail("clause " + std::to_string(id) + " is falsified at the top level");
    int32_t lemma = 0;
    if (!derived)
      kept_unit[id] = true;
    else if (!new_id(lemma))
      return false;
    var_state[var_of(unit)] |= static_cast<uint8_t>(top_pos << negative(unit));
    int32_t *p = chains->room(2 + LRATChains::clause_values);
    if (!p)
      return false;
    *p++ = LRATChains::unit_record;
    *p++ = lemma;
    LRATChains::put_clause(p, id, e);
  }
  return error.empty();
}

// The table slots of the clauses the items name are scattered: those of
// the values to come are asked for ahead (a value that is no clause id
// costs a wasted fetch at most), each value once.
void LRATWriter::prefetch_ahead() {
  size_t pos;
  uint64_t loads;
  const int32_t *block = grat.loaded(pos, loads);
  if (loads != prefetched_block) {
    prefetched_block = loads;
    prefetch_mark = pos;
  }
  constexpr size_t ahead = 256;
  const size_t mark_end = pos > ahead ? pos - ahead : 0;
  while (prefetch_mark > mark_end) {
    const int32_t id = block[--prefetch_mark];
    if (id > 0)
      store.prefetch(id);
  }
}

bool LRATWriter::lemma_item() {
  int32_t lemma = 0, h = 0;
  if (!need(lemma, "lemma"))
    return false;
  lemmas_read++;
  if (static_cast<int64_t>(lemma) != static_cast<int64_t>(formula_clauses) + lemmas_read)
    return fail(files.grat + ": lemma " + std::to_string(lemma) + " out of order");
  prefetch_ahead();
  bool end;
  const int *c;
  size_t n;
  if (!rup_in.clause(c, n, end) || end)
    return fail(files.rup + ": lemma " + std::to_string(lemmas_read) +
                " missing or not a clause line");
  while (need(h, "0 ending the hints") && h != 0)
    refs.push_back(h);
  if (!need(h, "conflict"))
    return false;
  refs.push_back(h);
  int32_t lrat_id;
  if (!locate_refs() || !new_id(lrat_id))
    return false;
  // The lemma is stored as it is (a repeated literal changes no chain it
  // takes part in), and its record names the entry; one that is never used
  // is forgotten right away, its entry still there for the chains.
  for (size_t i = 0; i < n; i++)
    grow_variables(var_of(c[i]));
  const int32_t *const entry = store_clause(lemma, lrat_id, c, n);
  if (!entry)
    return false;
  int32_t *p = chains->room(2 + LRATChains::clause_values * (refs.size() + 1));
  if (!p)
    return false;
  *p++ = LRATChains::lemma_record;
  p = LRATChains::put_clause(p, lemma, entry);
  *p++ = static_cast<int32_t>(refs.size() - 1);
  for (size_t i = 0; i < refs.size(); i++)
    p = LRATChains::put_clause(p, refs[i], located[i]);
  if (rup_out) {
    rup_out->write_literals(c, c + n);
    rup_out->write("0\n", 2);
  }
  if (!uses[lemma]) {
    store.remove(lemma, chains->filling_block());
    delete_unused_lemma(lrat_id, c, n);
  }
  return true;
}

bool LRATWriter::final_conflict() {
  int32_t id = 0;
  if (!need(id, "conflict"))
    return false;
  const LRATStore::Handle h = locate(id);
  int32_t lrat_id;
  if (!error.empty() || !new_id(lrat_id))
    return false;
  int32_t *p = chains->room(2 + LRATChains::clause_values);
  if (!p)
    return false;
  *p++ = LRATChains::final_record;
  *p++ = lrat_id;
  LRATChains::put_clause(p, id, h == absent ? nullptr : store.entry(h));
  return true;
}

void LRATWriter::delete_unused_lemma(int32_t lrat_id, const int *lemma_lits, size_t n) {
  deleted.push_back(lrat_id);
  if (files.deletions && rup_out) {
    rup_out->write("d ", 2);
    rup_out->write_literals(lemma_lits, lemma_lits + n);
    rup_out->write("0\n", 2);
  }
}

// After an item: every clause it used for the last time is forgotten, and
// deleted from the proofs. Its entry stays readable for the rest of the
// item; the store is squeezed between items.
bool LRATWriter::release_uses() {
  const uint64_t filling = chains->filling_block();
  for (int32_t id : refs) {
    uint8_t &u = uses[id];
    if (u == 0 || u == many || --u != 0)
      continue;
    if (id <= formula_clauses && id > cnf_loaded && !load_formula_up_to(id))
      continue;
    const LRATStore::Handle h = store.remove(id, filling);
    if (h == absent || !files.deletions)
      continue;
    const int32_t *const e = store.entry(h);
    if (rup_out && id > formula_clauses && !named_in_unit[id]) {
      rup_out->write("d ", 2);
      rup_out->write_literals(e + 3, e + 3 + e[2]);
      rup_out->write("0\n", 2);
    }
    if (!kept_unit[id])
      deleted.push_back(e[1]);
  }
  refs.clear();
  if (files.deletions && !files.lrat.empty() && !deleted.empty())
    if (int32_t *p = chains->room(2 + deleted.size())) {
      *p++ = LRATChains::remove_record;
      *p++ = static_cast<int32_t>(deleted.size());
      std::copy(deleted.begin(), deleted.end(), p);
    }
  deleted.clear();
  if (store.wants_compaction() &&
      !store.compact(chains->filling_block(), chains->worked_blocks()))
    return store_full();
  // The records name entries by address, a few values each: a block of
  // them can stand for far more entries made or forgotten than it holds
  // values, and the room of those forgotten waits for the chains to be
  // past the block. Blocks are handed over once they stand for 1 MB.
  if (store.turnover() > (size_t(1) << 18)) {
    store.turnover_seen();
    if (!chains->hand_over_early())
      return false;
  }
  return error.empty();
}

/*------------------------------------------------------------------------*/

bool LRATWriter::convert() {
  int32_t code = 0;
  bool done = false;
  while (!done && grat.next(code)) {
    bool ok;
    if (code == GRATManager::RAT_COUNTS || code == GRATManager::DELETION)
      ok = skip_item(); // deletions are worked out from the uses
    else if (code == GRATManager::UNIT_PROP)
      ok = unit_item();
    else if (code == GRATManager::RUP_LEMMA)
      ok = lemma_item();
    else if (code == GRATManager::CONFLICT)
      ok = done = final_conflict();
    else
      ok = fail(files.grat + ": unknown item code " + std::to_string(code));
    if (!ok)
      return false;
    // Nothing is deleted after the empty clause.
    if (done)
      refs.clear();
    if (!release_uses())
      return false;
  }
  if (!inputs_read())
    return false;
  if (!done)
    return fail(files.grat + ": no final conflict");
  return true;
}

bool LRATWriter::first_pass() {
  if (!grat.open(files.grat))
    return fail("unable to read file " + files.grat);
  if (!count_uses())
    return false;
  grat.close();
  return true;
}

void LRATWriter::count_uses_ahead() {
  assert(!counter.joinable() && !counted);
  try {
    counter = std::thread([this] { counted = first_pass(); });
  } catch (const std::system_error &) {
  }
}

bool LRATWriter::write() {
  if (counter.joinable())
    counter.join();
  else
    counted = first_pass();
  if (!counted)
    return false;
  if (!grat.open(files.grat))
    return fail("unable to read file " + files.grat);

  if (!cnf_in.open(files.cnf))
    return fail("unable to read file " + files.cnf);
  if (!rup_in.open(files.rup))
    return fail("unable to read file " + files.rup);
  {
    std::string_view text;
    bool found;
    while ((found = cnf_in.line(text)) && !text.empty() && text[0] == 'c') {
    }
    const char *e = text.data() + (found ? text.size() : 0);
    const char *p = found ? skip_blanks(text.data(), e) : e;
    uint32_t vars = 0, clauses = 0;
    if (!found || e - p < 5 || std::strncmp(p, "p cnf", 5) != 0 ||
        !parse_uint(p += 5, e, vars) || !parse_uint(p, e, clauses) ||
        clauses > INT32_MAX || vars > INT32_MAX / 2 - 1)
      return fail(files.cnf + ": no problem line \"p cnf VARIABLES CLAUSES\"");
    if (vars > static_cast<uint32_t>(largest_variable))
      return fail("the LRAT proof takes variables up to " +
                  std::to_string(largest_variable) + ", the .cnf has " +
                  std::to_string(vars));
    formula_clauses = static_cast<int32_t>(clauses);
    // Exactly the variables of the problem line; more, with room to grow,
    // only if a clause has a larger one.
    var_state.assign(static_cast<size_t>(vars) + 1, 0);
    chains.reset(new LRATChains(files.lrat, files.binary, files.grat,
                                static_cast<int>(vars), formula_clauses));
  }
  // The chains find the lemmas' repeated literals as they go.
  cnf_in.rules_out_repeats = true;
  cnf_in.start();
  rup_in.start(true);
  if (static_cast<int64_t>(formula_clauses) + lemma_total >= INT32_MAX)
    return fail("too many clauses for 32-bit clause ids");
  next_id = formula_clauses;
  const size_t ids = static_cast<size_t>(formula_clauses) + lemma_total + 1;
  if (uses.size() < ids)
    uses.resize(ids, 0);
  store.reserve(uses.size());
  named_in_unit.resize(uses.size(), false);
  kept_unit.assign(uses.size(), false);

  if (files.deletions) {
    // The .rup with deletions replaces the one read, once complete.
    rup_temp = files.rup + ".deletions";
    rup_out.reset(new OutputBuffer(rup_temp, OutputKind::scratch));
  }
  bool converted = convert();
  // The chains fail on an item before the one this pass stopped at, if on
  // any: theirs is the first error.
  if (!chains->finish()) {
    error = chains->error;
    converted = false;
  }
  bool written = true;
  if (!chains->written() && converted)
    written = fail("unable to write file " + files.lrat);
  if (rup_out) {
    rup_out->close();
    if (!rup_out->good() && converted && written)
      written = fail("unable to write file " + rup_temp);
    if (converted && written && std::rename(rup_temp.c_str(), files.rup.c_str()) != 0)
      written = fail("unable to write file " + files.rup);
    if (!converted || !written)
      std::remove(rup_temp.c_str());
  }
  return converted && written;
}
