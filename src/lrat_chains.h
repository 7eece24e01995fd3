// The chains of the LRAT proof, made in a thread of their own. LRATWriter
// reads the inputs, keeps the clause store and gives every line its id; it
// hands each item over as a record: the lemma, and for each clause the
// item names the address of its entry in the store, which holds its LRAT
// id and literals. Here the chains are made from the records and those
// entries, with the top-level assignment as the unit items left it, and
// the lines handed to LRATOutput in record order. The two halves of the
// work take about as long each; apart they overlap.
//
// A record starts with its kind:
//   lemma:  the lemma (a clause of the store), k, k clauses, the conflict
//           clause
//   unit:   the id of the unit lemma derived from the clause (0: the
//           clause is unit itself), the clause
//   line:   id, n, n literals, the id of its one hint
//   remove: k, k ids
//   final:  id, the conflict clause
//   variables: the largest variable of the clauses stored so far
// where a clause is its GRAT id and the address of its entry in the store
// (lrat_store.h: GRAT id, LRAT id, m, m literals), or null if it is not
// there. The store keeps each entry in place until the chains have worked
// through every block of records that may name it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "block_ring.h"
#include "lrat_marks.h"
#include "lrat_output.h"

class LRATChains : private LRATMarks {
public:
  enum : int32_t {
    lemma_record = 1,
    unit_record,
    line_record,
    remove_record,
    final_record,
    variables_record
  };

  // Without a file name nothing is written: the chains are still checked.
  // The .cnf has `clauses` clauses over `variables` variables; `grat`
  // names the proof in messages.
  LRATChains(const std::string &lrat, bool binary, const std::string &grat, int variables,
             int32_t clauses);
  ~LRATChains();
  LRATChains(const LRATChains &) = delete;
  LRATChains &operator=(const LRATChains &) = delete;

  // A clause in a record.
  static constexpr size_t clause_values = 3;
  static int32_t *put_clause(int32_t *p, int32_t id, const int32_t *entry) {
    static_assert(sizeof entry <= 2 * sizeof(int32_t), "an address takes two values");
    *p = id;
    std::memcpy(p + 1, &entry, sizeof entry);
    return p + clause_values;
  }
  static const int32_t *entry_of(const int32_t *clause) {
    const int32_t *entry;
    std::memcpy(&entry, clause + 1, sizeof entry);
    return entry;
  }

  // Hands the block being filled over as it is, so that the memory the
  // store keeps for its records is given back sooner.
  bool hand_over_early() { return !fill || hand_over(); }

  // The blocks of records are numbered from 1 as they are filled: the
  // one being filled, and the last one the chains have worked through.
  uint64_t filling_block() const { return handed + 1; }
  uint64_t worked_blocks() const { return worked.load(std::memory_order_acquire); }

  // Room for a record of n values, written by the caller before the next
  // call; false once the chains have failed.
  int32_t *room(size_t n) {
    if (fill + n > ring.filling().size() && !make_room(n))
      return nullptr;
    int32_t *at = ring.filling().data() + fill;
    fill += n;
    return at;
  }
  // The rest of the records: waits until every record handed over is
  // worked through and the LRAT proof is closed; false with `error` set
  // if a chain could not be made or the proof could not be written.
  bool finish();
  std::string error;
  // After `finish`: false if the LRAT proof could not be written.
  bool written() const { return !out || out->good(); }

private:
  bool make_room(size_t n);
  bool hand_over();
  void run();
  bool work_through(const int32_t *p, const int32_t *end);
  void prefetch_lemma(const int32_t *p, const int32_t *end) const;

  bool lemma(const int32_t *&p);
  void unit(const int32_t *&p);
  bool final_conflict(const int32_t *&p);
  bool add_hint(const int32_t *&p, int32_t lemma_id, bool conflict);
  void line(const int32_t *&p);
  void remove(const int32_t *&p);
  void add_line(int32_t id, const int *lits, size_t n, const std::vector<int32_t> &hints);
  bool fail(const std::string &message) {
    if (error.empty())
      error = message;
    return false;
  }

  // The variables' marks (lrat_marks.h): the top level, the literals the
  // chain being built makes true, cleared through `touched`, and the marks
  // for finding repeated literals.
  void grow_variables_to(int var);
  void set_locally(int lit) {
    uint8_t &state = var_state[var_of(lit)];
    if (!(state & (local_pos | local_neg))) {
      if (touched_count == touched.size())
        touched.resize(2 * touched.size() + 64);
      touched[touched_count++] = var_of(lit);
    }
    state |= static_cast<uint8_t>(local_pos << negative(lit));
  }
  void new_chain();

  std::vector<uint8_t> var_state;
  std::vector<int32_t> unit_of; // per variable: its unit clause's id
  std::vector<int> touched;     // variables with marks of the chain
  size_t touched_count = 0;     // in `touched`: with a push_back per mark,
                                // the hot paths called out of line
  bool conflict_found = false;
  std::vector<int32_t> chain;
  std::vector<int> lits; // a lemma without its repeated literals
  const std::string grat_name;
  int32_t last_added; // the id text deletion lines carry
  std::unique_ptr<LRATOutput> out;

  BlockRing ring{size_t(1) << 18};
  size_t fill = 0;
  uint64_t handed = 0;               // blocks handed over
  std::atomic<uint64_t> worked{0};   // blocks worked through
  bool failed = false; // set by the thread, read by the caller after the join
  std::thread worker;  // last: started when everything above is in place
};
