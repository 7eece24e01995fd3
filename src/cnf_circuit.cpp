#include "cnf_circuit.h"

#include <cassert>
#include <climits>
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

namespace {

FormattedLiteral format_literal(int lit) {
  assert(lit != INT_MIN);
  FormattedLiteral f;
  f.negative = lit < 0;
  f.size = static_cast<unsigned>(format_int(f.digits, f.negative ? -lit : lit) - f.digits);
  return f;
}

// The lines of one gate, put together from formatted literals in a local
// buffer and handed to the file in one piece (or a few for wide gates).
class GateLines {
  static constexpr size_t capacity = 4096;
  static constexpr size_t most_per_literal = 1 + sizeof(FormattedLiteral::digits) + 1;
  OutputBuffer &out;
  char text[capacity];
  size_t used = 0;

public:
  explicit GateLines(OutputBuffer &out) : out(out) {}
  ~GateLines() { flush(); }
  GateLines(const GateLines &) = delete;
  GateLines &operator=(const GateLines &) = delete;

  void flush() {
    out.write(text, used);
    used = 0;
  }
  // The digits are copied in one fixed-size move; the bytes beyond the
  // number are overwritten by what follows.
  void literal(const FormattedLiteral &lit, bool negated) {
    if (capacity - used < most_per_literal + 2)
      flush();
    char *d = text + used;
    *d = '-';
    d += lit.negative != negated;
    std::memcpy(d, lit.digits, sizeof lit.digits);
    d += lit.size;
    *d++ = ' ';
    used = static_cast<size_t>(d - text);
  }
  void end_line() {
    text[used++] = '0';
    text[used++] = '\n';
  }
};

// (-l g) per input, then (l1 ... lk -g) for an OR gate; for an AND gate
// (l -g) per input, then (-l1 ... -lk g): the AND gate is the OR gate with
// every literal negated.
template <class It>
int emit_gate(CircuitFile &f, int g, It begin, It end, bool negated) {
  std::vector<FormattedLiteral> &inputs = f.gate_inputs();
  inputs.clear();
  for (It it = begin; it != end; ++it)
    inputs.push_back(format_literal(*it));
  const FormattedLiteral out = format_literal(g);
  GateLines lines(f.stream());
  for (const FormattedLiteral &lit : inputs) {
    lines.literal(lit, !negated);
    lines.literal(out, negated);
    lines.end_line();
  }
  for (const FormattedLiteral &lit : inputs)
    lines.literal(lit, negated);
  lines.literal(out, !negated);
  lines.end_line();
  return static_cast<int>(inputs.size()) + 1;
}

} // namespace

template <class It> int emit_or_gate(CircuitFile &f, int g, It begin, It end) {
  return emit_gate(f, g, begin, end, false);
}

template <class It> int emit_and_gate(CircuitFile &f, int g, It begin, It end) {
  return emit_gate(f, g, begin, end, true);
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
template int emit_or_gate(CircuitFile &, int, const int *, const int *);
template int emit_and_gate(CircuitFile &, int, const int *, const int *);

// Plain clauses go through the same buffer as the gates: flushing each one
// would cost a system call per phase definition and change no byte.
void CNFCircuit::bincls(int a, int b) { file.line({a, b}); }

void CNFCircuit::tercls(int a, int b, int c) { file.line({a, b, c}); }
