// Core extraction: the proof lines that the empty constraints depend on, and
// for each the last line that uses it.
#include <unordered_set>

#include "proof_translator.h"

// The first walk needs no visited set of its own: a line is reached for the
// first time exactly when it gets its last-use entry. An axiom is counted
// when it is reached for the first time in any walk, so that a shared axiom
// counts once, as the assembly writes it once. Membership lists are only
// kept for the core files.
LastUseMap ProofTranslator::find_core(const std::vector<uint32_t> &empty_ids,
                                      ParentMap &parents) {
  LastUseMap last;
  // Walked from the empty constraints downwards, the map fills in
  // descending order; the ids of the parent table bound it.
  last.reserve_dense(parents.dense_extent());
  std::unordered_set<uint32_t> visited;
  struct Pending {
    uint32_t id;
    bool first_visit; // in no earlier walk
  };
  std::vector<Pending> stack;
  for (uint32_t walk = 0; walk < empty_ids.size(); walk++) {
    const uint32_t e = empty_ids[walk];
    bool start_made;
    last.emplace(e, start_made) = 0;
    const bool first_walk = walk == 0;
    if (!first_walk) {
      visited.clear();
      visited.insert(e);
    }
    stack.push_back({e, start_made});
    while (!stack.empty()) {
      const Pending n = stack.back();
      stack.pop_back();
      if (extract_core)
        core_membership[n.id].push_back(walk);
      ParentMap::Parents ps;
      if (!parents.find(n.id, ps))
        continue;
      for (uint32_t p : ps) {
        if (p == 0)
          continue;
        bool made;
        uint32_t &use = last.emplace(p, made);
        if (made || use < n.id)
          use = n.id;
        bool unvisited = first_walk ? made : visited.insert(p).second;
        if (unvisited)
          stack.push_back({p, made});
      }
      if (ps.empty() && n.first_visit)
        formula_clause_count++;
    }
  }
  parents.clear();
  return last;
}
