// Writes clauses as DIMACS clause lines ("l1 l2 ... 0") and counts them.
// The count of the .rup writer numbers the lemmas: the k-th clause written is
// lemma k, referred to as -k in the GRAT buffer until the proof is written.
#pragma once

#include <string>
#include <vector>

#include "output_buffer.h"

class ClauseWriter {
  OutputBuffer out;

public:
  int clause_count = 0;

  explicit ClauseWriter(const std::string &path) : out(path) {}
  ClauseWriter(const ClauseWriter &) = delete;
  ClauseWriter &operator=(const ClauseWriter &) = delete;

  void write_clause(const std::vector<int> &clause) {
    out.write_literals(clause.begin(), clause.end());
    out.write("0\n", 2);
    clause_count++;
  }

  // Raw pieces ("e ", "u ", numbers) that are not counted as clauses.
  template <class T> OutputBuffer &operator<<(const T &x) { return out << x; }

  OutputBuffer &stream() { return out; }
  void close() { out.close(); }
  // False once any write to the file has failed.
  bool good() const { return out.good(); }
};
