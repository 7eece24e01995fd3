// The variant of the certificate selected by --aig-strategy. Its gates are
// encoded exactly as CNFCircuit encodes them, and so are its plain clauses
// (the phase-variable definitions): the GRAT proof names those clauses by id
// and the problem line counts them, so a certificate without them would not
// match its own ids. The variant therefore writes the same file.
#pragma once

#include "cnf_circuit.h"

class AIGCircuit : public CNFCircuit {
public:
  explicit AIGCircuit(const std::string &path, OutputKind kind = OutputKind::result)
      : CNFCircuit(path, kind) {}
};
