// The chains of the LRAT proof, made in a thread of their own. LRATWriter
// reads the inputs, keeps the clause store and gives every line its id; it
// hands each item over as a record that holds everything the chain needs:
// the lemma, and the literals and LRAT id of each clause the item names,
// copied out of the store. Here the chains are made from the records alone,
// with the top-level assignment as the unit items left it, and the lines
// handed to LRATOutput in record order. The two halves of the work take
// about as long each; apart they overlap.
//
// A record starts with its kind:
//   lemma:  id, n, n literals, k, k clauses, the conflict clause
//   unit:   the clause, the id of the unit lemma derived from it (0: the
//           clause is unit itself)
//   line:   id, n, n literals, the one hint (a clause copied)
//   remove: k, k ids
//   final:  id, the conflict clause
//   variables: the largest variable of the clauses stored so far
// where a clause is its GRAT id, its LRAT id (0: not in the store), m and
// m literals.
#pragma once

#include <cstddef>
#include <cstdint>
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
  bool failed = false; // set by the thread, read by the caller after the join
  std::thread worker;  // last: started when everything above is in place
};
