#include "cnf_circuit.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

static const char placeholder[] = "p cnf ____________________ ____________________\n";
static_assert(sizeof(placeholder) - 1 == 48, "problem line is 48 bytes");

// Every cache entry starts as the variable 0 with its digits, so that no
// entry is ever read before it is filled.
CircuitFile::CircuitFile(const std::string &path, OutputKind kind)
    : out(path, kind), digit_cache(digit_cache_size, CachedDigits{0, {{'0'}, 1, false}}) {
  out.write(placeholder, 48);
}

// Fresh variables are numbered in sequence, and the one before a new
// variable was mostly formatted just before it: its digits plus one, which
// for most numbers changes the last digit only, are cheaper than formatting.
void CircuitFile::fill(CachedDigits &entry, uint32_t magnitude) {
  const uint32_t m = magnitude;
  const CachedDigits &before = digit_cache[(m - 1) % digit_cache_size];
  entry.magnitude = m;
  if (m > 0 && before.magnitude == m - 1) {
    entry.text = before.text;
    char *const first = entry.text.digits;
    char *d = first + entry.text.size - 1;
    while (*d == '9' && d != first)
      *d-- = '0';
    if (*d != '9') {
      ++*d;
      return;
    }
    // All nines: the number gets a digit more.
  }
  entry.text.size = static_cast<unsigned>(
      format_int(entry.text.digits, static_cast<int>(m)) - entry.text.digits);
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

// The most one literal takes where the lines are put together: the sign, the
// fixed-size copy of the digits (only the number's own bytes stay) and the
// blank; a line ends in two more bytes.
constexpr size_t most_per_literal = 1 + sizeof(FormattedLiteral::digits) + 1;

// The digits are copied in one fixed-size move; the bytes beyond the number
// are overwritten by what follows, or lie beyond the committed end.
inline char *put_literal(char *d, const FormattedLiteral &lit, bool negated) {
  *d = '-';
  d += lit.negative != negated;
  std::memcpy(d, lit.digits, sizeof lit.digits);
  d += lit.size;
  *d++ = ' ';
  return d;
}

inline char *end_line(char *d) {
  d[0] = '0';
  d[1] = '\n';
  return d + 2;
}

// Lines are formatted straight into the file's buffer, which hands out
// reservations of at most one block: the lines of a gate go in batches (the
// lines of a gate of two inputs in one batch each).
constexpr size_t pair_line = 2 * most_per_literal + 2;
constexpr size_t pair_lines_per_batch = 128;
constexpr size_t literals_per_batch = 256;
static_assert(pair_lines_per_batch * pair_line <= OutputBuffer::buffer_capacity() &&
                  literals_per_batch * most_per_literal + 2 <=
                      OutputBuffer::buffer_capacity(),
              "a batch fits one reservation");

// (-l g) per input, then (l1 ... lk -g) for an OR gate; for an AND gate
// (l -g) per input, then (-l1 ... -lk g): the AND gate is the OR gate with
// every literal negated.
int emit_gate(CircuitFile &f, const FormattedLiteral *inputs, size_t n,
              const FormattedLiteral &out, bool negated) {
  OutputBuffer &file = f.stream();
  for (size_t i = 0; i < n;) {
    const size_t end = std::min(n, i + pair_lines_per_batch);
    char *d = file.make_room(pair_lines_per_batch * pair_line);
    for (; i < end; i++)
      d = end_line(put_literal(put_literal(d, inputs[i], !negated), out, negated));
    file.commit(d);
  }
  // The long line; its last batch holds the output literal as well.
  size_t i = 0;
  do {
    const size_t end = std::min(n, i + literals_per_batch - 1);
    char *d = file.make_room(literals_per_batch * most_per_literal + 2);
    for (; i < end; i++)
      d = put_literal(d, inputs[i], negated);
    if (i == n)
      d = end_line(put_literal(d, out, !negated));
    file.commit(d);
  } while (i < n);
  return static_cast<int>(n) + 1;
}

template <class It> int emit_gate(CircuitFile &f, int g, It begin, It end, bool negated) {
  std::vector<FormattedLiteral> &inputs = f.gate_inputs();
  inputs.clear();
  for (It it = begin; it != end; ++it)
    inputs.push_back(f.format(*it));
  return emit_gate(f, inputs.data(), inputs.size(), f.format(g), negated);
}

// The gate of two inputs, the most frequent kind: its three lines in one
// reservation, without the loops and the list.
template <bool negated> int emit_gate(CircuitFile &f, int g, int a, int b) {
  const FormattedLiteral fa = f.format(a), fb = f.format(b), fg = f.format(g);
  OutputBuffer &file = f.stream();
  char *d = file.make_room(2 * pair_line + 3 * most_per_literal + 2);
  d = end_line(put_literal(put_literal(d, fa, !negated), fg, negated));
  d = end_line(put_literal(put_literal(d, fb, !negated), fg, negated));
  d = end_line(
      put_literal(put_literal(put_literal(d, fa, negated), fb, negated), fg, !negated));
  file.commit(d);
  return 3;
}

} // namespace

template <class It> int emit_or_gate(CircuitFile &f, int g, It begin, It end) {
  return emit_gate(f, g, begin, end, false);
}

template <class It> int emit_and_gate(CircuitFile &f, int g, It begin, It end) {
  return emit_gate(f, g, begin, end, true);
}

int emit_or_gate(CircuitFile &f, int g, int a, int b) {
  return emit_gate<false>(f, g, a, b);
}

int emit_and_gate(CircuitFile &f, int g, int a, int b) {
  return emit_gate<true>(f, g, a, b);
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
int CNFCircuit::bincls(int a, int b) {
  file.line({a, b});
  return count_clause();
}

int CNFCircuit::tercls(int a, int b, int c) {
  file.line({a, b, c});
  return count_clause();
}
