// The certificate in the forms other tools read: an AIGER circuit (--aiger)
// and the values of the outermost block in the QDIMACS solution format
// (--qdo). Both come from the recorded certificate graph, after the check
// that every function reads only variables quantified before its own.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "aiger_certificate.h"
#include "output_buffer.h"
#include "proof_translator.h"

bool ProofTranslator::certificate_outputs_requested() const {
  return !settings.aiger_file.empty() || !settings.qdo_file.empty();
}

// The inputs are the variables of the other quantifier, the outputs those
// the proof gives functions to (the universal ones of a refutation, the
// existential ones of a proof of truth), both in prefix order with the
// depth of their block (1 for the outermost). The free variables of the
// formula are existential, outermost, at depth 0. Without a formula the
// proof's prefix stands for it, and the variables that the proof uses
// without quantifying them are the free ones.
void ProofTranslator::certificate_ports(std::vector<Port> &inputs,
                                        std::vector<Port> &outputs) const {
  auto add = [&](int v, unsigned depth, bool universal) {
    (universal != sat_proof ? outputs : inputs).push_back({v, depth});
  };
  const std::vector<QuantifierBlock> &prefix =
      formula_given ? formula_prefix : proof_prefix;
  if (formula_given) {
    for (int v : formula_free_variables)
      add(v, 0, false);
  } else {
    for (int v = 1; v <= proof_max_var; v++) {
      const qdata *q = var_data.find(v);
      if (q && q->depth == 0)
        add(v, 0, false);
    }
  }
  for (size_t b = 0; b < prefix.size(); b++)
    for (int v : prefix[b].variables)
      add(v, static_cast<unsigned>(b + 1), prefix[b].universal);
}

int ProofTranslator::certificate_top_variable() const {
  return formula_given ? formula_max_var : proof_max_var;
}

bool ProofTranslator::write_certificate_outputs() {
  assert(certificate_graph);
  auto internal_error = [](const std::string &what) {
    std::cout << "ERROR: internal error: " << what << "\n";
    std::cerr << "FAIL" << std::endl;
    return false;
  };
  if (certificate_graph->redefined)
    return internal_error("the certificate defines variable " +
                          std::to_string(certificate_graph->redefined) + " twice");

  if (certificate_graph->too_large)
    return internal_error("a gate of the certificate has too many inputs for its graph");
  std::vector<Port> inputs, outputs;
  certificate_ports(inputs, outputs);
  AigerCertificate aig(*certificate_graph, certificate_top_variable(), max_var);
  for (const Port &p : inputs)
    aig.add_input(p.variable, p.depth);
  for (const Port &p : outputs)
    aig.add_output(p.variable, p.depth);
  std::string error;
  if (!aig.build(error))
    return internal_error(error);
  int output = 0, input = 0;
  if (aig.find_dependency_violation(output, input))
    return internal_error("the certificate's function of variable " +
                          std::to_string(output) + " depends on variable " +
                          std::to_string(input) + ", which is not quantified before it");

  if (!settings.aiger_file.empty()) {
    const std::string &file = settings.aiger_file;
    const std::string comment =
        sat_proof ? "model: a function of the universal variables per existential one"
                  : "countermodel: a function of the existential variables per "
                    "universal one";
    if (!aig.write(file, has_suffix(file, ".aig"), comment, error)) {
      std::cout << "ERROR: " << error << "\n";
      std::cerr << "FAIL" << std::endl;
      return false;
    }
    if (verbosity >= 1)
      std::cout << "AIGER certificate: " << inputs.size() << " inputs, " << outputs.size()
                << " outputs, " << aig.and_count() << " AND gates\n";
  }
  if (!settings.qdo_file.empty() && !write_solution(aig))
    return report_unwritable(settings.qdo_file);
  return true;
}

// "s cnf 1 V C" for a proof of truth, "s cnf 0 V C" for a refutation, then
// "V l 0" per variable of the outermost block when that block is of the
// certified quantifier: its functions read no input, they are constants.
bool ProofTranslator::write_solution(const AigerCertificate &aig) {
  const std::vector<AigerCertificate::Port> &ports = aig.outputs();
  // The outermost block of the certified quantifier: the outputs quantified
  // before every input.
  unsigned first_input = UINT_MAX;
  for (const AigerCertificate::Port &p : aig.inputs())
    first_input = std::min(first_input, p.depth);
  OutputBuffer out(settings.qdo_file);
  out << "s cnf " << (sat_proof ? 1 : 0) << ' ' << certificate_top_variable() << ' '
      << static_cast<int>(formula_given ? matrix.size() : internal_axioms.size()) << '\n';
  for (size_t k = 0; k < ports.size() && ports[k].depth < first_input; k++) {
    const int value = aig.constant_output(k);
    assert(value >= 0);
    const int v = ports[k].variable;
    out << "V " << (value == 1 ? v : -v) << " 0\n";
  }
  out.close();
  return out.good();
}
