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
// The second pass runs in two threads: this class reads the items, keeps
// the clause store, gives each line its id and checks what the top level
// alone decides; LRATChains makes the chains from the records it is handed
// (see lrat_chains.h).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "block_ring.h"
#include "lrat_chains.h"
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
  /*------------------------------------------------------------------------*/
  // The .grat values in proof order: the file read backwards in blocks.
  class GratReader {
    std::FILE *file = nullptr;
    uint64_t unread = 0; // values in front of the loaded block
    std::vector<int32_t> block;
    size_t pos = 0; // block[pos - 1] is the next value
    uint64_t loaded_blocks = 0;
    bool load();

  public:
    bool ok = true;
    ~GratReader() { close(); }
    bool open(const std::string &path);
    void close() {
      if (file)
        std::fclose(file);
      file = nullptr;
    }
    bool next(int32_t &v) {
      if (pos == 0 && !load())
        return false;
      v = block[--pos];
      return true;
    }
    // The loaded block: block[next - 1] is the next value, then
    // block[next - 2] and so on; `loads` counts the blocks loaded.
    const int32_t *loaded(size_t &next, uint64_t &loads) const {
      next = pos;
      loads = loaded_blocks;
      return block.data();
    }
  };

  // Clause lines of a DIMACS text file, read in large blocks and converted
  // in place: the digits are read straight from the block, with no search
  // for the line end first. A '\0' behind the bytes read stops every digit
  // run and blank run there; a line cut by it is read again once the block
  // holds more (the block doubles for a line longer than half of it).
  class ClauseReader {
    std::FILE *file = nullptr;
    std::vector<char> data; // the bytes read and the '\0' behind them
    size_t begin = 0, end = 0;
    bool drained = false;
    bool refill();

  public:
    bool ok = true; // false after a read error
    ~ClauseReader() {
      if (file)
        std::fclose(file);
    }
    bool open(const std::string &path);
    // The next line (without its '\n'), or false at the end of the file.
    bool line(std::string_view &text);
    // The next clause line "l1 ... lk 0" into `lits`, passing over comment
    // and empty lines; true with `end` set at the end of the file; false
    // for a line that is no clause line.
    bool clause(std::vector<int> &lits, bool &end);
  };

  // A ClauseReader run in a thread of its own, some blocks of clauses ahead
  // of the pass, so that the conversion of the text overlaps the work on
  // the clauses. A block holds records: n, whether a literal may be
  // repeated, and n literals; or a mark for a line that is no clause line,
  // the end of the file or a read error. Without a thread the clauses are
  // read in the caller's thread.
  class ClauseFeed {
    enum : int32_t { bad_line = -1, end_of_file = -2, read_error = -3 };
    ClauseReader reader;
    BlockRing ring{size_t(1) << 18};
    std::thread worker;
    const int32_t *at = nullptr, *end = nullptr; // the rest of the block taken
    std::vector<int> lits;                       // read without a thread
    bool taken = false;
    bool failed = false;
    void run();
    static int32_t repeats_possible(const std::vector<int> &lits);

  public:
    ~ClauseFeed();
    bool open(const std::string &path) { return reader.open(path); }
    // Lines read in the caller's thread, before `start`.
    bool line(std::string_view &text) { return reader.line(text); }
    void start();
    // As ClauseReader::clause, but the `n` literals are handed out in
    // place, valid up to the next call.
    bool clause(const int *&lits, size_t &n, bool &end_of_file);
    // Set before `start`: the thread rules out repeated literals in short
    // clauses. False if no literal of the clause handed out is repeated.
    bool rules_out_repeats = false;
    bool may_repeat = true;
    // The literals of the clause behind the one handed out, if the block at
    // hand holds it (for fetching ahead); null otherwise.
    const int32_t *next(size_t &n) const {
      if (at == end || *at < 0)
        return nullptr;
      n = static_cast<size_t>(*at);
      return at + 2;
    }
    // False once the clauses handed out end at a read error.
    bool ok() const { return worker.joinable() ? !failed : reader.ok; }
  };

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
  bool store_clause(int32_t id, int32_t lrat_id, const int *lits, size_t n);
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
