// The settings of one run, as the command line gives them. Each option is a
// field here, so that an option added does not change the constructor of
// ProofTranslator or its callers.
#pragma once

#include <string>

#include "output_files.h"

// The files a run can write, as bits of Settings::outputs.
enum OutputFile : unsigned {
  cnf_output = 1,
  rup_output = 2,
  grat_output = 4,
  qrat_output = 8,
  cert_output = 16,
  all_outputs = 31, // "all": the five above
  lrat_output = 32  // the LRAT proof (--lrat, --lrat-binary)
};

// Whether a file name ends in `suffix` (".aag", ".aig").
inline bool has_suffix(const std::string &name, const std::string &suffix) {
  return name.size() >= suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Settings {
  std::string proof_file;   // the trace, as given; "-" for standard input
  std::string formula_file; // the QDIMACS formula; empty: none given
  int verbosity = 0;        // -1 with -q; one more per letter v
  bool extract_core = false;
  bool aig_strategy = false;
  std::string output_prefix;      // -o; empty: the proof's path
  unsigned outputs = all_outputs; // --outputs: the files kept
  // --max-line-length: the longest proof line read, in bytes. Real traces
  // stay far below it; a longer line (an endless one, /dev/zero) is a
  // syntax error before its buffer eats the memory.
  size_t max_line_length = size_t(256) << 20;
  std::string aiger_file; // --aiger: the certificate as AIGER (.aag or .aig)
  std::string qdo_file;   // --qdo: the outermost block's values, QDIMACS output

  // The path of an output: the prefix followed by the suffix.
  std::string output_path(const std::string &suffix) const {
    return (output_prefix.empty() ? proof_file : output_prefix) + suffix;
  }
  bool wants(OutputFile file) const { return (outputs & file) != 0; }
  // Whether the run makes the file: chosen, or needed by one chosen. The
  // .cnf holds the certificate; the LRAT proof and the deletions are made
  // from the .cnf, .rup and .grat. One made but not chosen is written under
  // a temporary name and removed at the end.
  bool makes(OutputFile file) const {
    unsigned made = outputs;
    if (lrat != Lrat::none || deletions)
      made |= cnf_output | rup_output | grat_output;
    if (made & cnf_output)
      made |= cert_output;
    return (made & file) != 0;
  }
  // How an output made for another one is written: never kept.
  OutputKind kind_of(OutputFile file, OutputKind chosen = OutputKind::result) const {
    return wants(file) ? chosen : OutputKind::interim;
  }
  // An LRAT proof of the .cnf in <proof>.lrat, as text or in binary LRAT.
  enum class Lrat { none, text, binary } lrat = Lrat::none;
  // Deletion lines: in the LRAT proof, and in the .rup as DRAT deletions.
  bool deletions = false;
};
