// The proof's prefix against the formula's. A trace carries its own copy of
// the prefix, and the steps are checked against that copy; unless it
// quantifies exactly as the formula does, a check that passes says nothing
// about the formula (blocks swapped or kinds exchanged turn a true formula
// into a false one).
//
// Both prefixes are compared as QuantifierBlock lists: every variable must
// be in both, of the same kind, in the same block. Free variables of the
// formula stay out of a trace's prefix (they are existential in an
// outermost block, as an undeclared variable is for the step checks), so a
// trace that quantifies one disagrees with the formula.
#include <iostream>

#include "proof_translator.h"

bool ProofTranslator::prefixes_agree() {
  // A variable that only the proof quantifies shifts the proof's blocks
  // against the formula's; it is named before any block is compared, so
  // that the message points at it rather than at a variable behind it.
  VarTable proof_blocks;
  for (size_t b = 0; b < proof_prefix.size(); b++)
    for (int v : proof_prefix[b].variables) {
      const qdata *f = formula_quantifiers.find(v);
      if (!f || f->depth == 0) {
        std::cout << "ERROR: variable " << v << " is quantified in the proof but "
                  << (f ? "free in the formula\n" : "not in the formula\n");
        return false;
      }
      qdata &q = proof_blocks[v];
      q.depth = static_cast<unsigned>(b + 1);
      q.universal = proof_prefix[b].universal;
    }
  auto kind = [](bool universal) { return universal ? "universal" : "existential"; };
  for (size_t b = 0; b < formula_prefix.size(); b++) {
    const bool universal = formula_prefix[b].universal;
    for (int v : formula_prefix[b].variables) {
      const qdata *q = proof_blocks.find(v);
      if (!q) {
        std::cout << "ERROR: variable " << v
                  << " is quantified in the formula but not in the proof\n";
        return false;
      }
      if ((q->universal != 0) != universal) {
        std::cout << "ERROR: variable " << v << " is " << kind(universal)
                  << " in the formula but " << kind(q->universal) << " in the proof\n";
        return false;
      }
      if (q->depth != b + 1) {
        std::cout << "ERROR: variable " << v << " is in quantifier block " << b + 1
                  << " of the formula but in block " << q->depth
                  << " of the proof (adjacent blocks of one kind counted as one)\n";
        return false;
      }
    }
  }
  return true;
}
