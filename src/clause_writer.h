// Writes clauses as DIMACS clause lines ("l1 l2 ... 0") and counts them.
// The count of the .rup writer numbers the lemmas: the k-th clause written is
// lemma k, referred to as -k in the GRAT buffer until the proof is written.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "output_buffer.h"

// Literals formatted once ("l1 l2 ... lk "), so that lines holding only the
// first few of them cost a copy each instead of formatting.
struct FormattedLiterals {
  std::vector<char> text;
  std::vector<size_t> ends; // ends[k]: the length of the first k literals

  void format(const std::vector<int> &lits) {
    text.resize(12 * lits.size());
    ends.resize(lits.size() + 1);
    ends[0] = 0;
    char *d = text.data();
    for (size_t i = 0; i < lits.size(); i++) {
      d = format_int(d, lits[i]);
      *d++ = ' ';
      ends[i + 1] = static_cast<size_t>(d - text.data());
    }
  }
};

// A writer of a file that is not kept (the empty name) formats nothing: its
// clause lines are only counted and its raw pieces dropped, here rather than
// at each caller, so that no caller can format a line only to throw it away.
// Callers test writes() only to skip work that serves this file alone.
class ClauseWriter {
  OutputBuffer out;
  const bool kept;

public:
  int clause_count = 0;

  explicit ClauseWriter(const std::string &name, OutputKind kind = OutputKind::result)
      : out(name, kind), kept(!out.discards()) {}
  ClauseWriter(const ClauseWriter &) = delete;
  ClauseWriter &operator=(const ClauseWriter &) = delete;

  // Whether anything written here reaches a file.
  bool writes() const { return kept; }

  void write_clause(const std::vector<int> &clause) {
    clause_count++;
    if (!kept)
      return;
    out.write_literals(clause.begin(), clause.end());
    out.write("0\n", 2);
  }

  // Writes the clause here and the same line to `twin`, formatted once.
  void write_clause(const std::vector<int> &clause, ClauseWriter &twin) {
    const size_t most = 12 * clause.size() + 2;
    if (!kept || !twin.kept || most > OutputBuffer::buffer_capacity()) {
      write_clause(clause);
      twin.write_clause(clause);
      return;
    }
    char *const line = out.make_room(most);
    char *d = line;
    for (int lit : clause) {
      d = format_int(d, lit);
      *d++ = ' ';
    }
    *d++ = '0';
    *d++ = '\n';
    out.commit(d);
    clause_count++;
    twin.out.write(line, static_cast<size_t>(d - line));
    twin.clause_count++;
  }

  // Writes the clause line of the first k literals of `lits`.
  void write_clause(const FormattedLiterals &lits, size_t k) {
    clause_count++;
    if (!kept)
      return;
    out.write(lits.text.data(), lits.ends[k]);
    out.write("0\n", 2);
  }

  // Writes "u a l1 ... lk 0", the reduction of the literal a that follows
  // the first k literals of `lits`, from their text in one reservation.
  void write_reduction(const FormattedLiterals &lits, size_t k) {
    clause_count++;
    if (!kept)
      return;
    const char *const literal = lits.text.data() + lits.ends[k];
    const size_t literal_size = lits.ends[k + 1] - lits.ends[k];
    const size_t clause_size = lits.ends[k];
    const size_t line_size = 2 + literal_size + clause_size + 2;
    if (line_size > OutputBuffer::buffer_capacity()) {
      out.write("u ", 2);
      out.write(literal, literal_size);
      out.write(lits.text.data(), clause_size);
      out.write("0\n", 2);
      return;
    }
    char *d = out.make_room(line_size);
    std::memcpy(d, "u ", 2);
    std::memcpy(d + 2, literal, literal_size);
    std::memcpy(d + 2 + literal_size, lits.text.data(), clause_size);
    std::memcpy(d + 2 + literal_size + clause_size, "0\n", 2);
    out.commit(d + line_size);
  }

  // Raw pieces ("e ", "u ", numbers) that are not counted as clauses.
  template <class T> ClauseWriter &operator<<(const T &x) {
    if (kept)
      out << x;
    return *this;
  }

  // Read only (the name of the file): every write goes through the members
  // above, which drop what is not kept.
  const OutputBuffer &stream() const { return out; }
  void close() { out.close(); }
  // False once any write to the file has failed.
  bool good() const { return out.good(); }
};
