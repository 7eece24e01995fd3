// Writes clauses as DIMACS clause lines ("l1 l2 ... 0") and counts them.
// The count of the .rup writer numbers the lemmas: the k-th clause written is
// lemma k, referred to as -k in the GRAT buffer until the proof is written.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

class ClauseWriter {
  std::ofstream out;

public:
  int clause_count = 0;

  explicit ClauseWriter(const std::string &path);
  // Closes the stream while its buffer (destroyed before the stream, being
  // declared after it) is still alive: the close flushes pending lines.
  ~ClauseWriter() { out.close(); }
  ClauseWriter(const ClauseWriter &) = delete;
  ClauseWriter &operator=(const ClauseWriter &) = delete;

  void write_clause(const std::vector<int> &clause);

  // Raw pieces ("e ", "u ", numbers) that are not counted as clauses.
  template <class T> std::ostream &operator<<(const T &x) { return out << x; }

  std::ofstream &stream() { return out; }
  void close() { out.close(); }
  // False once any write to the file has failed.
  bool good() const { return !out.fail(); }

private:
  std::unique_ptr<char[]> buffer;
};
