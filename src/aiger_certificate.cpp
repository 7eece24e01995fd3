#include "aiger_certificate.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdlib>

#include "output_buffer.h"

AigerCertificate::AigerCertificate(CertificateGraph &graph, int top_variable,
                                   int max_variable)
    : graph(graph), top_variable(top_variable) {
  graph.cover(std::max(max_variable, top_variable));
}

void AigerCertificate::add_input(int variable, unsigned depth) {
  input_ports.push_back({variable, depth});
  graph.entry(variable).node = resolved + 2 * inputs_count();
}

void AigerCertificate::add_output(int variable, unsigned depth) {
  output_ports.push_back({variable, depth});
}

/*------------------------------------------------------------------------*/

// The AIG literal of a certificate literal whose variable is resolved.
uint32_t AigerCertificate::literal_of(int lit) const {
  if (lit == CertificateGraph::constant_true)
    return 1;
  if (lit == -CertificateGraph::constant_true)
    return 0;
  const uint32_t n = graph.entry(std::abs(lit)).node;
  assert(n >= resolved);
  return lit < 0 ? (n - resolved) ^ 1u : n - resolved;
}

// Constants and repeated inputs are folded, so that a gate is made only
// when its output depends on both inputs.
uint32_t AigerCertificate::and2(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0 || a == (b ^ 1u))
    return 0;
  if (a == 1 || a == b)
    return b;
  if (b == 1)
    return a;
  if (a < b)
    std::swap(a, b);
  ands.push_back(a);
  ands.push_back(b);
  return 2 * (inputs_count() + static_cast<uint32_t>(ands.size() / 2));
}

uint32_t AigerCertificate::make_gate(const CertificateGraph::Definition &d) {
  const int *in = graph.inputs_of(d);
  uint32_t r = 1;
  switch (d.kind()) {
  case CertificateGraph::or_kind: // -(-l1 & ... & -lk)
    for (uint32_t i = 0; i < d.size(); i++)
      r = and2(r, literal_of(in[i]) ^ 1u);
    r ^= 1u;
    break;
  case CertificateGraph::and_kind:
    for (uint32_t i = 0; i < d.size(); i++)
      r = and2(r, literal_of(in[i]));
    break;
  case CertificateGraph::equiv_kind: { // -(a & -b) & -(-a & b)
    assert(d.size() == 2);
    const uint32_t a = literal_of(in[0]), b = literal_of(in[1]);
    r = and2(and2(a, b ^ 1u) ^ 1u, and2(a ^ 1u, b) ^ 1u);
    break;
  }
  case CertificateGraph::ite_kind: { // -(-(s & a) & -(-s & b))
    assert(d.size() == 3);
    const uint32_t s = literal_of(in[0]), a = literal_of(in[1]), b = literal_of(in[2]);
    r = and2(and2(s, a) ^ 1u, and2(s ^ 1u, b) ^ 1u) ^ 1u;
    break;
  }
  case CertificateGraph::undefined:
    assert(false);
    break;
  }
  return d.negated() ? r ^ 1u : r;
}

// Depth-first from root, without recursion: the arrays are long chains. A
// variable is pending from its first visit until its gate is made; meeting
// a pending variable as the input of another means a cycle. A variable
// without a definition that is no input (a certified variable the proof
// never reduces, the last tail of a countermodel array) is the constant 0.
bool AigerCertificate::resolve(int root, std::vector<int> &stack, std::string &error) {
  stack.assign(1, root);
  while (!stack.empty()) {
    const int v = stack.back();
    CertificateGraph::Definition &d = graph.entry(v);
    if (d.node >= resolved) {
      stack.pop_back();
      continue;
    }
    if (d.kind() == CertificateGraph::undefined) {
      d.node = resolved;
      stack.pop_back();
      continue;
    }
    if (d.node == pending) {
      d.node = resolved + make_gate(d);
      stack.pop_back();
      continue;
    }
    // A gate whose inputs are all known is made at once.
    const int *in = graph.inputs_of(d);
    bool known = true;
    for (uint32_t i = 0; i < d.size(); i++) {
      const int w = std::abs(in[i]);
      if (w == CertificateGraph::constant_true)
        continue;
      const uint32_t m = graph.entry(w).node;
      if (m == pending || w == v) {
        error = "the certificate's gates are cyclic: variable " + std::to_string(v) +
                " depends on variable " + std::to_string(w) + ", which depends on it";
        return false;
      }
      if (m == unset) {
        known = false;
        stack.push_back(w);
      }
    }
    if (known) {
      d.node = resolved + make_gate(d);
      stack.pop_back();
    } else {
      d.node = pending;
    }
  }
  return true;
}

bool AigerCertificate::build(std::string &error) {
  for (const Port &p : input_ports)
    if (graph.entry(p.variable).kind() != CertificateGraph::undefined) {
      error = "the certificate defines variable " + std::to_string(p.variable) +
              ", which is an input";
      return false;
    }
  std::vector<int> stack;
  for (const Port &p : output_ports) {
    if (!resolve(p.variable, stack, error))
      return false;
    output_literals.push_back(graph.entry(p.variable).node - resolved);
  }
  drop_unused_gates();
  return true;
}

// Folding leaves gates behind that no output reaches (a gate whose use
// folded away); they are dropped and the rest renumbered in order.
void AigerCertificate::drop_unused_gates() {
  const uint32_t I = inputs_count();
  const size_t A = ands.size() / 2;
  std::vector<uint32_t> renumbered(A, 0); // new variable, 0: unused
  auto gate = [&](uint32_t lit) -> int64_t {
    const uint32_t v = lit >> 1;
    return v > I ? static_cast<int64_t>(v - I - 1) : -1;
  };
  for (uint32_t lit : output_literals)
    if (gate(lit) >= 0)
      renumbered[static_cast<size_t>(gate(lit))] = 1;
  size_t used = 0;
  for (size_t k = A; k-- > 0;)
    if (renumbered[k]) {
      used++;
      for (int j = 0; j < 2; j++)
        if (gate(ands[2 * k + j]) >= 0)
          renumbered[static_cast<size_t>(gate(ands[2 * k + j]))] = 1;
    }
  if (used == A)
    return;
  auto map = [&](uint32_t lit) {
    const int64_t g = gate(lit);
    return g < 0 ? lit : (2 * renumbered[static_cast<size_t>(g)]) | (lit & 1u);
  };
  uint32_t next = I + 1;
  size_t kept = 0;
  for (size_t k = 0; k < A; k++) {
    if (!renumbered[k])
      continue;
    renumbered[k] = next++;
    // Both inputs are older gates or inputs, renumbered already; the order
    // of the pair is kept, since renumbering keeps the order of gates.
    const uint32_t a = map(ands[2 * k]), b = map(ands[2 * k + 1]);
    ands[2 * kept] = a;
    ands[2 * kept + 1] = b;
    kept++;
  }
  ands.resize(2 * kept);
  for (uint32_t &lit : output_literals)
    lit = map(lit);
}

/*------------------------------------------------------------------------*/

// Per AIG variable the input of the deepest quantifier block it reads (its
// position + 1, 0 for none), computed in the order of the gates.
bool AigerCertificate::find_dependency_violation(int &output, int &input) const {
  const uint32_t I = inputs_count();
  const size_t A = and_count();
  std::vector<uint32_t> deepest(I + A + 1, 0);
  for (uint32_t i = 1; i <= I; i++)
    deepest[i] = i;
  auto depth_of = [&](uint32_t witness) {
    return witness ? input_ports[witness - 1].depth : 0u;
  };
  for (size_t k = 0; k < A; k++) {
    const uint32_t a = deepest[ands[2 * k] >> 1], b = deepest[ands[2 * k + 1] >> 1];
    deepest[I + 1 + k] = !b || (a && depth_of(a) >= depth_of(b)) ? a : b;
  }
  for (size_t k = 0; k < output_ports.size(); k++) {
    const uint32_t w = deepest[output_literals[k] >> 1];
    if (w && depth_of(w) >= output_ports[k].depth) {
      output = output_ports[k].variable;
      input = input_ports[w - 1].variable;
      return true;
    }
  }
  return false;
}

int AigerCertificate::constant_output(size_t k) const {
  const uint32_t lit = output_literals[k];
  return lit < 2 ? static_cast<int>(lit) : -1;
}

/*------------------------------------------------------------------------*/

namespace {

void put_unsigned(OutputBuffer &out, uint64_t value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.write(text, static_cast<size_t>(result.ptr - text));
}

// Seven bits per byte, least significant first; the high bit marks a byte
// that more bytes follow.
inline char *put_delta(char *d, uint32_t x) {
  while (x & ~0x7fu) {
    *d++ = static_cast<char>((x & 0x7fu) | 0x80u);
    x >>= 7;
  }
  *d++ = static_cast<char>(x);
  return d;
}

} // namespace

bool AigerCertificate::write(const std::string &path, bool binary,
                             const std::string &comment, std::string &error) const {
  const uint64_t I = inputs_count(), A = and_count(), O = output_ports.size();
  // In ASCII the gates lie above the formula's variables. Without gates the
  // largest variable is the largest input: aigtoaig takes inputs 1 .. I
  // without gates for a file that needs no renumbering, and would keep a
  // larger M in the binary file, where M must be I + A.
  const uint64_t first_gate = binary ? I + 1 : static_cast<uint64_t>(top_variable) + 1;
  uint64_t M = first_gate - 1 + A;
  if (!binary && A == 0) {
    M = 0;
    for (const Port &p : input_ports)
      M = std::max<uint64_t>(M, static_cast<uint64_t>(p.variable));
  }
  if (2 * M + 1 > UINT32_MAX) {
    error = "the certificate has too many gates for the AIGER format's literals";
    return false;
  }
  // From the building numbering to the file's.
  auto map = [&](uint32_t lit) -> uint32_t {
    const uint32_t v = lit >> 1;
    if (binary || v == 0)
      return lit;
    const uint64_t w = v <= I ? static_cast<uint64_t>(input_ports[v - 1].variable)
                              : first_gate + (v - I - 1);
    return static_cast<uint32_t>(2 * w) | (lit & 1u);
  };

  OutputBuffer out(path);
  out << (binary ? "aig " : "aag ");
  for (uint64_t n : {M, I, uint64_t(0), O}) {
    put_unsigned(out, n);
    out.put(' ');
  }
  put_unsigned(out, A);
  out.put('\n');
  if (!binary)
    for (const Port &p : input_ports) {
      put_unsigned(out, 2 * static_cast<uint64_t>(p.variable));
      out.put('\n');
    }
  for (uint32_t lit : output_literals) {
    put_unsigned(out, map(lit));
    out.put('\n');
  }
  for (size_t k = 0; k < A; k++) {
    uint32_t a = map(ands[2 * k]), b = map(ands[2 * k + 1]);
    if (a < b)
      std::swap(a, b);
    if (binary) {
      const uint32_t lhs = static_cast<uint32_t>(2 * (I + 1 + k));
      char *d = out.make_room(10);
      d = put_delta(d, lhs - a);
      d = put_delta(d, a - b);
      out.commit(d);
      continue;
    }
    put_unsigned(out, 2 * (first_gate + k));
    out.put(' ');
    put_unsigned(out, a);
    out.put(' ');
    put_unsigned(out, b);
    out.put('\n');
  }
  for (size_t k = 0; k < input_ports.size(); k++) {
    out.put('i');
    put_unsigned(out, k);
    out.put(' ');
    put_unsigned(out, static_cast<uint64_t>(input_ports[k].variable));
    out.put('\n');
  }
  for (size_t k = 0; k < output_ports.size(); k++) {
    out.put('o');
    put_unsigned(out, k);
    out.put(' ');
    put_unsigned(out, static_cast<uint64_t>(output_ports[k].variable));
    out.put('\n');
  }
  if (!comment.empty())
    out << "c\n" << comment << "\n";
  out.close();
  if (!out.good()) {
    error = "unable to write file " + path;
    return false;
  }
  return true;
}
