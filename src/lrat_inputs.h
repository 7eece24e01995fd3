// The inputs of the LRAT pass, read as kelvorn wrote them: the .grat from
// its end (where its items begin) and the clause lines of the .cnf and the
// .rup, converted in threads of their own ahead of the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "block_ring.h"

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
  GratReader() = default;
  GratReader(const GratReader &) = delete;
  GratReader &operator=(const GratReader &) = delete;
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

/*------------------------------------------------------------------------*/
// Clause lines of a DIMACS text file, read in large blocks and converted
// in place: the digits are read straight from the block, with no search
// for the line end first. A '\0' behind the bytes read stops every digit
// run and blank run there; a line cut by it is read again once the block
// holds more (the block doubles for a line longer than half of it).
class ClauseReader {
  std::FILE *file = nullptr;
  std::vector<char> data; // the bytes read and the '\0' behind them
  size_t begin = 0, end = 0;
  uint64_t data_offset = 0;        // of data[0] in the file
  uint64_t stop_at = UINT64_MAX;   // no line starting here or later is read
  bool drained = false;
  bool refill();

public:
  bool ok = true; // false after a read error
  ClauseReader() = default;
  ClauseReader(const ClauseReader &) = delete;
  ClauseReader &operator=(const ClauseReader &) = delete;
  ~ClauseReader() {
    if (file)
      std::fclose(file);
  }
  bool open(const std::string &path);
  // The size of the file opened; false if it is none that can be read in
  // pieces.
  bool size(uint64_t &bytes);
  // From here on the lines that start at `from` or later and before `to`:
  // a line that starts before `from` and goes on past it is not read.
  bool read_lines_in(uint64_t from, uint64_t to);
  // The next line (without its '\n'), or false at the end of the file.
  bool line(std::string_view &text);
  // The next clause line "l1 ... lk 0" into `lits`, passing over comment
  // and empty lines; true with `end` set at the end of the file (or of the
  // lines asked for); false for a line that is no clause line.
  bool clause(std::vector<int> &lits, bool &end);
};

/*------------------------------------------------------------------------*/
// Clause lines converted in threads of their own, some blocks of clauses
// ahead of the pass, so that the conversion of the text overlaps the work
// on the clauses. A block holds records: n, whether a literal may be
// repeated, and n literals; or a mark for a line that is no clause line,
// the end of the file, a read error, or the end of a piece. The file can
// be read by two threads, each converting every other piece of a
// megabyte; the pieces' records are handed out in the order of the file.
// Without a thread the clauses are read in the caller's thread.
class ClauseFeed {
  enum : int32_t { bad_line = -1, end_of_file = -2, read_error = -3, end_of_piece = -4 };
  static constexpr uint64_t piece_bytes = uint64_t(1) << 20;
  struct Part {
    ClauseReader reader;
    BlockRing ring{size_t(1) << 18};
    std::thread worker;
  };
  std::unique_ptr<Part> parts[2]; // the second one when the file is split
  std::string path;
  unsigned turn = 0;              // the part whose block is read
  uint64_t pieces = 0;            // when split
  const int32_t *at = nullptr, *end = nullptr; // the rest of the block taken
  std::vector<int> lits;                       // read without a thread
  bool taken = false;
  bool failed = false;
  bool started() const { return parts[0]->worker.joinable(); }
  void run(Part &part, unsigned first_piece, unsigned step);
  static int32_t repeats_possible(const std::vector<int> &lits);

public:
  ClauseFeed();
  ~ClauseFeed();
  ClauseFeed(const ClauseFeed &) = delete;
  ClauseFeed &operator=(const ClauseFeed &) = delete;
  bool open(const std::string &file);
  // Lines read in the caller's thread, before `start`.
  bool line(std::string_view &text) { return parts[0]->reader.line(text); }
  // The threads start; `split` (only before any line is read) asks for two.
  void start(bool split = false);
  // As ClauseReader::clause, but the `n` literals are handed out in
  // place, valid up to the next call.
  bool clause(const int *&lits, size_t &n, bool &end_of_file);
  // Set before `start`: the threads rule out repeated literals in short
  // clauses. False if no literal of the clause handed out is repeated.
  bool rules_out_repeats = false;
  bool may_repeat = true;
  // False once the clauses handed out end at a read error.
  bool ok() const { return started() ? !failed : parts[0]->reader.ok; }
};
