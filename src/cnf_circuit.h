// Certificate circuits. A Circuit receives gate definitions (Tseitin clauses)
// one gate at a time, and every operation returns the GRAT ids of the clauses
// it wrote (gate_ids.h): the certificate's clauses follow the id_base clauses
// of the formula part, numbered in the order they are written.
#pragma once

#include <cassert>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gate_ids.h"
#include "output_buffer.h"

class Circuit {
public:
  int clause_count = 0;
  // The id of the clause before the certificate's first: the size of the
  // formula part, set once that is known.
  int id_base = 0;

  using fwd_iter = std::vector<int>::const_iterator;
  using rev_iter = std::vector<int>::const_reverse_iterator;

  virtual ~Circuit() = default;
  virtual OrGateIds or_gate(int g, fwd_iter begin, fwd_iter end) = 0;
  virtual AndGateIds and_gate(int g, fwd_iter begin, fwd_iter end) = 0;
  virtual OrGateIds or_gate(int g, rev_iter begin, rev_iter end) = 0;
  virtual AndGateIds and_gate(int g, rev_iter begin, rev_iter end) = 0;
  virtual OrGateIds or_gate(int g, const std::vector<int> &lits) = 0;
  virtual AndGateIds and_gate(int g, const std::vector<int> &lits) = 0;
  // Gates of two inputs, the most frequent kind, without a list.
  virtual OrGateIds or_gate(int g, int a, int b) = 0;
  virtual AndGateIds and_gate(int g, int a, int b) = 0;
  virtual EquivGateIds equiv_gate(int g, int a, int b) = 0;
  virtual IteGateIds ite_gate(int g, int s, int a, int b) = 0;
  // Plain clauses; each returns its id.
  virtual int bincls(int a, int b) = 0;
  virtual int tercls(int a, int b, int c) = 0;
  virtual void close_circuit() = 0;
  virtual void close_circuit(int variables) = 0;
  virtual bool good() const = 0;
  // Where the certificate is written until the run puts it into place.
  virtual const std::string &path() const = 0;

  // The id of the clause written last (id_base before the first).
  int last_id() const { return id_base + clause_count; }

protected:
  // Counts the `written` clauses just written, of a gate over `written - 1`
  // inputs for count_gate.
  template <class Ids> Ids count_clauses(int written) {
    Ids ids;
    ids.first = last_id() + 1;
    clause_count += written;
    return ids;
  }
  template <class Ids> Ids count_gate(int written) {
    const Ids ids = gate_ids_after<Ids>(last_id(), static_cast<size_t>(written - 1));
    clause_count += written;
    return ids;
  }
  int count_clause() { return id_base + ++clause_count; }
};

// A literal's digits, formatted once for all the lines of a gate that hold
// it (most literals of a gate are written twice, its output once per input).
struct FormattedLiteral {
  char digits[16]; // the magnitude; the rest is room for a fixed-size copy
  unsigned size;
  bool negative;
};

// The clause-line file behind both circuit variants: a 48-byte placeholder
// problem line, filled in place when the certificate is closed, then one
// DIMACS clause line per clause.
class CircuitFile {
  OutputBuffer out;
  std::vector<FormattedLiteral> inputs;
  // The digits of the variables formatted last, by the variable's low bits.
  // Most gates reuse a variable formatted just before: the entries of one
  // reduction step share its clause gate, and each entry's output is the
  // tail made by the previous entry of its variable a step or two ago.
  struct CachedDigits {
    uint32_t magnitude;
    FormattedLiteral text;
  };
  static constexpr size_t digit_cache_size = 1024;
  std::vector<CachedDigits> digit_cache;
  void fill(CachedDigits &entry, uint32_t magnitude);

public:
  static constexpr int problem_field_width = 41;

  CircuitFile(const std::string &path, OutputKind kind);
  OutputBuffer &stream() { return out; }
  // The formatted inputs of the gate being written.
  std::vector<FormattedLiteral> &gate_inputs() { return inputs; }
  // A literal's digits, from the cache when its variable was formatted last.
  FormattedLiteral format(int lit) {
    assert(lit != INT_MIN);
    const uint32_t u = static_cast<uint32_t>(lit);
    const uint32_t m = lit < 0 ? 0u - u : u;
    CachedDigits &entry = digit_cache[m % digit_cache_size];
    if (entry.magnitude != m)
      fill(entry, m);
    FormattedLiteral f = entry.text;
    f.negative = lit < 0;
    return f;
  }
  // Writes "l1 ... lk 0\n"; lits may be any sequence of int.
  template <class It> void line(It begin, It end) {
    out.write_literals(begin, end);
    out.write("0\n", 2);
  }
  void line(std::initializer_list<int> lits) { line(lits.begin(), lits.end()); }
  void close() { out.close(); }
  // Fills in "p cnf <variables> <clauses>" and closes the file.
  void close(int variables, int clauses);
  bool good() const { return out.good(); }
  const std::string &path() const { return out.path(); }
};

// Gate encodings shared by the variants; each returns the clauses written.
template <class It> int emit_or_gate(CircuitFile &f, int g, It begin, It end);
template <class It> int emit_and_gate(CircuitFile &f, int g, It begin, It end);
int emit_or_gate(CircuitFile &f, int g, int a, int b);
int emit_and_gate(CircuitFile &f, int g, int a, int b);
int emit_equiv_gate(CircuitFile &f, int g, int a, int b);
int emit_ite_gate(CircuitFile &f, int g, int s, int a, int b);

class CNFCircuit : public Circuit {
protected:
  CircuitFile file;

public:
  explicit CNFCircuit(const std::string &path, OutputKind kind = OutputKind::result)
      : file(path, kind) {}

  OrGateIds or_gate(int g, fwd_iter b, fwd_iter e) override {
    return count_gate<OrGateIds>(emit_or_gate(file, g, b, e));
  }
  AndGateIds and_gate(int g, fwd_iter b, fwd_iter e) override {
    return count_gate<AndGateIds>(emit_and_gate(file, g, b, e));
  }
  OrGateIds or_gate(int g, rev_iter b, rev_iter e) override {
    return count_gate<OrGateIds>(emit_or_gate(file, g, b, e));
  }
  AndGateIds and_gate(int g, rev_iter b, rev_iter e) override {
    return count_gate<AndGateIds>(emit_and_gate(file, g, b, e));
  }
  OrGateIds or_gate(int g, const std::vector<int> &lits) override {
    return or_gate(g, lits.cbegin(), lits.cend());
  }
  AndGateIds and_gate(int g, const std::vector<int> &lits) override {
    return and_gate(g, lits.cbegin(), lits.cend());
  }
  OrGateIds or_gate(int g, int a, int b) override {
    return count_gate<OrGateIds>(emit_or_gate(file, g, a, b));
  }
  AndGateIds and_gate(int g, int a, int b) override {
    return count_gate<AndGateIds>(emit_and_gate(file, g, a, b));
  }
  EquivGateIds equiv_gate(int g, int a, int b) override {
    return count_clauses<EquivGateIds>(emit_equiv_gate(file, g, a, b));
  }
  IteGateIds ite_gate(int g, int s, int a, int b) override {
    return count_clauses<IteGateIds>(emit_ite_gate(file, g, s, a, b));
  }
  int bincls(int a, int b) override;
  int tercls(int a, int b, int c) override;
  void close_circuit() override { file.close(); }
  void close_circuit(int variables) override { file.close(variables, clause_count); }
  bool good() const override { return file.good(); }
  const std::string &path() const override { return file.path(); }

  OutputBuffer &stream() { return file.stream(); }
};
