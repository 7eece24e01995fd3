// The certificate as a graph of gate definitions, kept beside the clause
// file when the certificate is to be written as an AIGER circuit: per
// defined variable its kind of gate and its inputs. The clause file cannot
// serve for that, since its phase definitions are plain clauses.
//
// A gate input of magnitude INT_MAX is a constant (true when positive), as
// the constant phases are; fresh variables stay below it.
#pragma once

#include <cassert>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cnf_circuit.h"

// A variable on the interface of a certificate circuit: an input (a
// variable the functions read) or an output (one the certificate defines).
struct CertificatePort {
  int variable;   // QDIMACS number
  unsigned depth; // quantifier block, 1 the outermost, 0 for free variables
};

class CertificateGraph {
public:
  enum Kind : uint8_t { undefined = 0, or_kind, and_kind, equiv_kind, ite_kind };
  // One per variable. The inputs of a gate of at most two lie in `lits`,
  // those of a larger one in the shared list from the offset kept in `lits`
  // (low and high half): most gates have two, and a circuit builder walking
  // the graph then finds them beside the gate.
  struct Definition {
    uint32_t node = 0;      // free for a circuit builder, 0 while unused
    uint32_t size_kind = 0; // size << 4 | negated << 3 | kind
    int32_t lits[2] = {0, 0};

    Kind kind() const { return static_cast<Kind>(size_kind & 7u); }
    // The gate defines the negation of its variable.
    bool negated() const { return size_kind & 8u; }
    uint32_t size() const { return size_kind >> 4; }
  };
  static constexpr int constant_true = INT_MAX;
  static constexpr uint32_t largest_gate = (1u << 28) - 1;
  // The largest variable of a formula and proof whose certificate is kept.
  static constexpr int largest_variable = (1 << 26) - 1;

  // The variable defined twice first, 0 while none is.
  int redefined = 0;
  // A gate with more inputs than largest_gate was met.
  bool too_large = false;

  // The entries live in pages, each made when one of its variables is
  // first touched: fresh variables come one at a time above the formula's
  // largest, where a table grown by reallocation would hold up to twice the
  // entries (and, while copying, the old table beside the new one), and a
  // formula may name one variable far above all others.
  static constexpr unsigned page_bits = 16;
  static constexpr size_t page_size = size_t(1) << page_bits;

  // The entry of a variable (defined or not) below size().
  Definition &entry(int variable) {
    assert(static_cast<size_t>(variable) < size());
    std::unique_ptr<Definition[]> &page =
        pages[static_cast<size_t>(variable) >> page_bits];
    if (!page)
      page.reset(new Definition[page_size]);
    return page[static_cast<size_t>(variable) & (page_size - 1)];
  }
  const Definition &entry(int variable) const {
    assert(static_cast<size_t>(variable) < size());
    static const Definition untouched;
    const std::unique_ptr<Definition[]> &page =
        pages[static_cast<size_t>(variable) >> page_bits];
    return page ? page[static_cast<size_t>(variable) & (page_size - 1)] : untouched;
  }
  size_t size() const { return pages.size() * page_size; }
  // Entries for all variables up to `variable`.
  void cover(int variable) {
    const size_t needed = (static_cast<size_t>(variable) >> page_bits) + 1;
    if (needed > pages.size())
      pages.resize(needed);
  }
  const int *inputs_of(const Definition &d) const {
    if (d.size() <= 2)
      return d.lits;
    const uint64_t begin = static_cast<uint32_t>(d.lits[0]) |
                           static_cast<uint64_t>(static_cast<uint32_t>(d.lits[1])) << 32;
    return pool.data() + begin;
  }

  template <class It> void define(Kind kind, int g, It begin, It end) {
    Definition &d = slot(g);
    const uint64_t first = pool.size();
    for (It it = begin; it != end; ++it)
      pool.push_back(*it);
    uint64_t n = pool.size() - first;
    if (n > largest_gate) {
      too_large = true;
      n = 0;
    }
    d.size_kind = static_cast<uint32_t>(n) << 4 | (g < 0 ? 8u : 0u) | kind;
    if (n <= 2) {
      d.lits[0] = n > 0 ? pool[first] : 0;
      d.lits[1] = n > 1 ? pool[first + 1] : 0;
      pool.resize(first);
    } else {
      d.lits[0] = static_cast<int32_t>(static_cast<uint32_t>(first));
      d.lits[1] = static_cast<int32_t>(static_cast<uint32_t>(first >> 32));
    }
  }
  void define(Kind kind, int g, std::initializer_list<int> lits) {
    define(kind, g, lits.begin(), lits.end());
  }
  // The gates of two inputs, the most frequent kind, straight into place.
  void define(Kind kind, int g, int a, int b) {
    Definition &d = slot(g);
    d.size_kind = 2u << 4 | (g < 0 ? 8u : 0u) | kind;
    d.lits[0] = a;
    d.lits[1] = b;
  }
  // v <-> (s ? a : b); a or b may be the constants +-INT_MAX.
  void define_ite(int v, int s, int a, int b) { define(ite_kind, v, {s, a, b}); }

private:
  std::vector<std::unique_ptr<Definition[]>> pages;
  std::vector<int> pool;

  Definition &slot(int g) {
    assert(g != 0 && g != INT_MIN);
    const int v = g < 0 ? -g : g;
    cover(v);
    Definition &d = entry(v);
    if (d.kind() != undefined && !redefined)
      redefined = v;
    return d;
  }
};

// A certificate variant that records every gate in a CertificateGraph and
// then writes it as Base does; the plain clauses of the phase definitions
// are recorded by their maker (define_ite).
template <class Base> class RecordingCircuit : public Base {
  CertificateGraph &graph;
  using K = CertificateGraph::Kind;

public:
  RecordingCircuit(const std::string &path, OutputKind kind, CertificateGraph &graph)
      : Base(path, kind), graph(graph) {}

  OrGateIds or_gate(int g, Circuit::fwd_iter b, Circuit::fwd_iter e) override {
    graph.define(K::or_kind, g, b, e);
    return Base::or_gate(g, b, e);
  }
  AndGateIds and_gate(int g, Circuit::fwd_iter b, Circuit::fwd_iter e) override {
    graph.define(K::and_kind, g, b, e);
    return Base::and_gate(g, b, e);
  }
  OrGateIds or_gate(int g, Circuit::rev_iter b, Circuit::rev_iter e) override {
    graph.define(K::or_kind, g, b, e);
    return Base::or_gate(g, b, e);
  }
  AndGateIds and_gate(int g, Circuit::rev_iter b, Circuit::rev_iter e) override {
    graph.define(K::and_kind, g, b, e);
    return Base::and_gate(g, b, e);
  }
  // The vector forms dispatch to the iterator forms above.
  OrGateIds or_gate(int g, int a, int b) override {
    graph.define(K::or_kind, g, a, b);
    return Base::or_gate(g, a, b);
  }
  AndGateIds and_gate(int g, int a, int b) override {
    graph.define(K::and_kind, g, a, b);
    return Base::and_gate(g, a, b);
  }
  EquivGateIds equiv_gate(int g, int a, int b) override {
    graph.define(K::equiv_kind, g, a, b);
    return Base::equiv_gate(g, a, b);
  }
  // g <-> (s ? b : a)
  IteGateIds ite_gate(int g, int s, int a, int b) override {
    graph.define_ite(g, s, b, a);
    return Base::ite_gate(g, s, a, b);
  }
};
