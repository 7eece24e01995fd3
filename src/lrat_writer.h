// LRAT proof of the assembled .cnf, made from the finished outputs: the .cnf,
// the .rup lemmas and the .grat proof (read from its end, where its items
// begin). The clauses of the .cnf keep their ids 1..N; every line the proof
// adds takes the next id, so ids rise through the file: lrat-check squeezes
// its clause store in the order of the ids and mixes up clauses otherwise.
//
// GRAT keeps a top-level trail (the literals of its unit-propagation items
// stay true for the rest of the proof); LRAT has none. Every such literal
// therefore gets a unit clause (the named clause if it is one, else a unit
// lemma derived from it), and a chain names that unit clause right before
// the first hint, or the conflict clause, that needs the literal false.
// Chains keep the GRAT order of their hints, the order of propagation. The
// final conflict becomes the empty clause. A .cnf clause with a repeated
// literal is used through a copy without the repetition.
//
// A first pass over the .grat counts the uses of every clause; the second
// writes the proof and forgets every clause after its last use, deleting it
// in the proof with `deletions`. The same pass can rewrite the .rup as a
// DRAT proof that deletes each lemma after its last use, but for those
// named in unit-propagation items: DRAT checkers keep unit clauses.
//
// The second pass is split over threads: this class reads the items, keeps
// the clause store (lrat_store.h), gives each line its id and checks what
// the top level alone decides; the .cnf and the .rup are converted ahead
// of it (lrat_inputs.h); LRATChains makes the chains from the records it
// is handed (lrat_chains.h), and LRATOutput writes them.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lrat_chains.h"
#include "lrat_inputs.h"
#include "lrat_marks.h"
#include "lrat_store.h"
#include "output_buffer.h"

class LRATWriter : private LRATMarks {
public:
  struct Files {
    std::string cnf, rup, grat;
    std::string lrat;       // empty: no LRAT proof
    bool binary = false;    // binary LRAT (CaDiCaL's encoding)
    bool deletions = false; // deletion lines in the LRAT proof and the .rup
  };

  explicit LRATWriter(const Files &files) : files(files) {}
  ~LRATWriter() {
    if (counter.joinable())
      counter.join();
  }
  LRATWriter(const LRATWriter &) = delete;
  LRATWriter &operator=(const LRATWriter &) = delete;

  // The first pass needs the .grat alone: with this call it runs in a
  // thread of its own while the .cnf is still being made (`cnf_is` names it
  // once it is complete), and `write` waits for it.
  void count_uses_ahead();
  void cnf_is(const std::string &path) { files.cnf = path; }
  // Writes the outputs; false with `error` set when an input cannot be read,
  // is not what kelvorn writes, or an output cannot be written.
  bool write();
  std::string error;

  // The assignment and the marks are tables by variable, six bytes for
  // each variable number up to the largest: numbers far beyond any real
  // formula's are refused rather than paid for in memory.
  static constexpr int largest_variable = (1 << 26) - 1;

private:
  bool first_pass();
  bool count_uses();
  bool inputs_read();
  bool convert();
  bool fail(const std::string &message) {
    if (error.empty())
      error = message;
    return false;
  }
  bool need(int32_t &v, const char *what) { return grat.next(v) || truncated(what); }
  bool truncated(const char *what);
  bool skip_item();

  // The clauses still to be used (lrat_store.h).
  LRATStore store;
  // The clause's entry, or null (with the error set) when the store is full.
  const int32_t *store_clause(int32_t id, int32_t lrat_id, const int *lits, size_t n);
  bool store_full() { return fail("too many clauses to keep at once for the LRAT proof"); }
  // The store's handle of a clause still to be used; `absent` if it is not
  // there.
  static constexpr LRATStore::Handle absent = LRATStore::absent;
  LRATStore::Handle locate(int32_t id) {
    if (id <= 0 || static_cast<size_t>(id) >= uses.size())
      return absent;
    if (id <= formula_clauses && id > cnf_loaded && !load_formula_up_to(id))
      return absent;
    return store.find(id);
  }
  bool repeated_literals(const int *clause_lits, size_t n);
  bool load_formula_up_to(int32_t id);

  // Uses per clause id, one byte each: a count that stops at `many` (such a
  // clause is kept to the end), and two flags.
  static constexpr uint8_t many = 255;
  std::vector<uint8_t> uses;
  std::vector<bool> named_in_unit; // by a unit-propagation item
  std::vector<bool> kept_unit;     // the unit clause of a top-level literal

  // The variables' marks (lrat_marks.h): here the top level and the marks
  // for finding repeated literals, cleared by the clause that set them.
  void grow_variables(int var) {
    if (static_cast<size_t>(var) >= var_state.size())
      grow_variables_to(var);
  }
  void grow_variables_to(int var);
  bool top_false(int lit) const {
    return var_state[var_of(lit)] & (top_neg >> negative(lit));
  }
  bool top_true(int lit) const {
    return var_state[var_of(lit)] & (top_pos << negative(lit));
  }

  void prefetch_ahead();
  uint64_t prefetched_block = UINT64_MAX; // GratReader::loaded's count
  size_t prefetch_mark = 0;               // table slots prefetched from there on
  bool unit_item();
  bool lemma_item();
  bool final_conflict();
  bool locate_refs();
  bool new_id(int32_t &id);
  bool release_uses();
  void delete_unused_lemma(int32_t lrat_id, const int *lemma_lits, size_t n);

  Files files;
  int32_t formula_clauses = 0; // N of the .cnf's problem line
  int32_t lemma_total = 0;     // lemma items of the .grat
  int32_t next_id = 0;         // the LRAT id last given
  int32_t lemmas_read = 0;

  std::vector<uint8_t> var_state;

  GratReader grat;
  ClauseFeed cnf_in, rup_in;
  int32_t cnf_loaded = 0;
  std::unique_ptr<LRATChains> chains;
  std::unique_ptr<OutputBuffer> rup_out;
  std::string rup_temp;

  std::vector<int> lits; // a clause that is changed
  // The clauses the item names, and their entries in the store (null: not
  // there).
  std::vector<int32_t> refs;
  std::vector<const int32_t *> located;
  std::vector<int32_t> deleted;

  // The first pass when run ahead; `counted` is read after the join.
  bool counted = false;
  std::thread counter;
};
