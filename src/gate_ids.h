// The GRAT ids of the clauses a certificate gate wrote, one layout per gate
// kind. The GRAT proof names certificate clauses by these ids, so whoever
// writes a gate keeps what it returns instead of counting clauses itself.
#pragma once

#include <cstddef>

// The clauses of a gate over inputs l1 ... lk: one two-literal clause per
// input, in input order, then the clause of all inputs.
struct GateIds {
  int first = 0;  // the clause of the first input
  int inputs = 0; // k

  int input(size_t i) const { return first + static_cast<int>(i); }
  int all_inputs() const { return first + inputs; }
  int last() const { return all_inputs(); }
};

// g <-> (l1 | ... | lk): input(i) is (-li | g), all_inputs() is
// (l1 | ... | lk | -g).
struct OrGateIds : GateIds {};

// g <-> (l1 & ... & lk): input(i) is (li | -g), all_inputs() is
// (-l1 | ... | -lk | g).
struct AndGateIds : GateIds {};

// g <-> (a <-> b), four clauses.
struct EquivGateIds {
  int first = 0;

  int b_from_a() const { return first; }             // (-g | -a | b)
  int not_b_from_not_a() const { return first + 1; } // (-g | a | -b)
  int g_from_neither() const { return first + 2; }   // (g | a | b)
  int g_from_both() const { return first + 3; }      // (g | -a | -b)
  int last() const { return first + 3; }
};

// g <-> (s ? b : a), four clauses: a decides while s is false, b while s
// is true.
struct IteGateIds {
  int first = 0;

  int g_from_a() const { return first; }             // (s | -a | g)
  int not_g_from_not_a() const { return first + 1; } // (s | a | -g)
  int g_from_b() const { return first + 2; }         // (-s | -b | g)
  int not_g_from_not_b() const { return first + 3; } // (-s | b | -g)
  int last() const { return first + 3; }
};

// The ids of a gate over `inputs` inputs whose clauses follow the clause with
// id `before`: what a circuit returns for it, for ids needed before the gate
// is written (the selector gates of the formula part).
template <class Ids> Ids gate_ids_after(int before, size_t inputs) {
  Ids ids;
  ids.first = before + 1;
  ids.inputs = static_cast<int>(inputs);
  return ids;
}
