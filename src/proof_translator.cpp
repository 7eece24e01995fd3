// Construction of the translator and the translation driver: the DAG pass,
// the core, the second pass line by line, and the end of the run.
#include "proof_translator.h"

#include <ctime>
#include <iomanip>
#include <iostream>

#include "aig_circuit.h"

ProofTranslator::ProofTranslator(const std::string &proof_file,
                                 const std::string &formula_file, int verbosity,
                                 bool extract_core, bool aig_strategy)
    : rup_writer(proof_file + ".rup"), qrat_writer(proof_file + ".qrat"),
      grat(proof_file + ".grat", 10000000), proof_file(proof_file),
      formula_file(formula_file), verbosity(verbosity), extract_core(extract_core) {
  if (aig_strategy)
    certificate.reset(new AIGCircuit(proof_file + ".cert"));
  else
    certificate.reset(new CNFCircuit(proof_file + ".cert"));
}
