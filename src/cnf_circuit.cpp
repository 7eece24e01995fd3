#include "cnf_circuit.h"

#include <cstdio>
#include <cstring>


static const char placeholder[] =
    "p cnf ____________________ ____________________\n";
static_assert(sizeof(placeholder) - 1 == 48, "problem line is 48 bytes");

CircuitFile::CircuitFile(const std::string &path) : out(path) {
  out.write(placeholder, 48);
}

void CircuitFile::close(int variables, int clauses) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%d %d", variables, clauses);
  std::memset(text + n, ' ', problem_field_width - n);
  text[problem_field_width] = '\n';
  out.overwrite(6, text, problem_field_width + 1);
  out.close();
}

// Writes "l1 l2 ... lk " (each literal negated when asked); the caller ends
// the line with the gate literal.
template <class It>
static void write_literals(CircuitFile &f, It begin, It end, bool negated) {
  OutputBuffer &out = f.stream();
  for (It it = begin; it != end; ++it) {
    out.write_int(negated ? -*it : *it);
    out.put(' ');
  }
}

template <class It> int emit_or_gate(CircuitFile &f, int g, It begin, It end) {
  int n = 0;
  for (It it = begin; it != end; ++it, ++n)
    f.line({-*it, g});
  // (l1 ... lk -g)
  write_literals(f, begin, end, false);
  f.line({-g});
  return n + 1;
}

template <class It> int emit_and_gate(CircuitFile &f, int g, It begin, It end) {
  int n = 0;
  for (It it = begin; it != end; ++it, ++n)
    f.line({*it, -g});
  // (-l1 ... -lk g)
  write_literals(f, begin, end, true);
  f.line({g});
  return n + 1;
}

int emit_equiv_gate(CircuitFile &f, int g, int a, int b) {
  f.line({-g, -a, b});
  f.line({-g, a, -b});
  f.line({g, a, b});
  f.line({g, -a, -b});
  return 4;
}

int emit_ite_gate(CircuitFile &f, int g, int s, int a, int b) {
  f.line({s, -a, g});
  f.line({s, a, -g});
  f.line({-s, -b, g});
  f.line({-s, b, -g});
  return 4;
}

template int emit_or_gate(CircuitFile &, int, Circuit::fwd_iter, Circuit::fwd_iter);
template int emit_or_gate(CircuitFile &, int, Circuit::rev_iter, Circuit::rev_iter);
template int emit_and_gate(CircuitFile &, int, Circuit::fwd_iter, Circuit::fwd_iter);
template int emit_and_gate(CircuitFile &, int, Circuit::rev_iter, Circuit::rev_iter);

// Plain clauses go through the same buffer as the gates: flushing each one
// would cost a system call per phase definition and change no byte.
void CNFCircuit::bincls(int a, int b) { file.line({a, b}); }

void CNFCircuit::tercls(int a, int b, int c) { file.line({a, b, c}); }
