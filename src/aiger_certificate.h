// The certificate as an and-inverter graph, written in the AIGER format:
// one input per variable of the other quantifier, one output per certified
// variable, every gate of the recorded certificate graph that some output
// needs turned into two-input AND gates.
//
// Literals are numbered as in the binary format while the graph is built:
// variable 0 is the constant false, the inputs are 1 .. I in the order they
// were added, the AND gates follow in the order they were made (a gate comes
// after its inputs). The ASCII file renumbers them: an input keeps its
// QDIMACS number, the AND gates come above the formula's largest variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "certificate_graph.h"

class AigerCertificate {
public:
  using Port = CertificatePort;

  // `top_variable`: the formula's largest variable, `max_variable` the
  // largest one the certificate may name. The builder keeps its work in the
  // graph's node fields: one builder per graph.
  AigerCertificate(CertificateGraph &graph, int top_variable, int max_variable);

  void add_input(int variable, unsigned depth);
  void add_output(int variable, unsigned depth);

  // The circuit of every output. False, with the reason in `error`, when
  // the recorded gates are cyclic or define an input.
  bool build(std::string &error);
  // The first output, in output order, whose circuit reads an input not
  // quantified before it, with that input; false when there is none.
  bool find_dependency_violation(int &output, int &input) const;
  // The value of output k when its circuit is a constant, else -1.
  int constant_output(size_t k) const;
  // Writes the circuit, binary or ASCII, with `comment` as its comment
  // section. False when the file could not be written completely, or the
  // circuit is too large for 32-bit literals (`error` tells which).
  bool write(const std::string &path, bool binary, const std::string &comment,
             std::string &error) const;

  const std::vector<Port> &inputs() const { return input_ports; }
  const std::vector<Port> &outputs() const { return output_ports; }
  size_t and_count() const { return ands.size() / 2; }

private:
  // Node fields: 0 unset, 1 pending, else the AIG literal + 2.
  static constexpr uint32_t unset = 0;
  static constexpr uint32_t pending = 1;
  static constexpr uint32_t resolved = 2;

  CertificateGraph &graph;
  const int top_variable;
  std::vector<Port> input_ports, output_ports;
  std::vector<uint32_t> output_literals;
  // rhs0, rhs1 of every AND gate, rhs0 >= rhs1.
  std::vector<uint32_t> ands;

  uint32_t literal_of(int lit) const;
  uint32_t and2(uint32_t a, uint32_t b);
  uint32_t make_gate(const CertificateGraph::Definition &d);
  bool resolve(int root, std::vector<int> &stack, std::string &error);
  void drop_unused_gates();
  uint32_t inputs_count() const { return static_cast<uint32_t>(input_ports.size()); }
};
