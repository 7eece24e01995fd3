// Broken invariants of the translation itself: reported at every output
// level, and the run fails (see internal_fault).
#include <iostream>
#include <string>

#include "proof_translator.h"

void ProofTranslator::internal_error(const std::string &what) {
  std::cout << "Internal error: " << what << "\n";
  internal_fault = true;
}

// Out of line: the lookups that call it sit on the path of every merge.
void ProofTranslator::report_missing_ids(const char *what) {
  internal_error(std::string(what) + " in the step with id " +
                 std::to_string(step_lists.result_id));
}
