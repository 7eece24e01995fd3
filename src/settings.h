// The settings of one run, as the command line gives them. Each option is a
// field here, so that an option added does not change the constructor of
// ProofTranslator or its callers.
#pragma once

#include <string>

struct Settings {
  std::string proof_file;   // the trace, as given
  std::string formula_file; // the QDIMACS formula; empty: none given
  int verbosity = 0;        // -1 with -q; one more per letter v
  bool extract_core = false;
  bool aig_strategy = false;
};
