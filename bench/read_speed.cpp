// Times the readers of a proof trace against a plain std::getline loop over
// the same file, each the best of three runs:
//
//   read_speed TRACE [--formula]
//
// getline   reads every line of the file into one string;
// first     runs the DAG pass (parent ids and empty constraints), without a
//           formula named (literals scanned for max_var) or, with --formula,
//           with one named (ids only);
// second    reads every body line with read_proof_line, dropping its
//           literals again as the driver does for lines outside the core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "proof_translator.h"

namespace {

// `prepare` runs untimed before each run (to release the previous result).
double best_of_three(
    const std::function<void()> &run, const std::function<void()> &prepare = [] {}) {
  double best = 1e300;
  for (int i = 0; i < 3; i++) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    run();
    auto stop = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(stop - start).count());
  }
  return best;
}

void report(const char *what, double seconds, double bytes, uint64_t lines) {
  std::printf("%-9s %7.3f s %8.1f MB/s %10llu lines\n", what, seconds,
              bytes / 1e6 / seconds, static_cast<unsigned long long>(lines));
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_speed TRACE [--formula]\n");
    return 1;
  }
  const std::string trace = argv[1];
  const bool formula = argc > 2 && std::string(argv[2]) == "--formula";
  double bytes;
  {
    std::ifstream in(trace, std::ios::binary | std::ios::ate);
    bytes = static_cast<double>(in.tellg());
  }

  uint64_t lines = 0;
  double s = best_of_three([&] {
    std::ifstream in(trace);
    std::string line;
    lines = 0;
    while (std::getline(in, line))
      lines++;
  });
  report("getline", s, bytes, lines);

  const std::string stem = "/tmp/read_speed_bench";
  ProofTranslator t(stem, formula ? trace : std::string(), 0, false, false);
  std::ifstream in(trace);
  t.qrp_format = t.skip_comments(in);
  std::streampos body = t.read_prefix(in);
  const int prefix_max_var = t.max_var;

  uint64_t empties = 0;
  ParentMap parents;
  s = best_of_three(
      [&] {
        if (t.qrp_format)
          empties = t.parse_DAG_structure_QRP(in, parents) != 0;
        else
          empties = t.parse_DAG_structure_Zorv(in, parents).size();
        lines = parents.size();
      },
      [&] {
        parents.clear();
        in.clear();
        in.seekg(body);
        t.max_var = prefix_max_var;
      });
  report(formula ? "first(f)" : "first", s, bytes, lines);
  std::printf("          empty constraints %llu, max_var %d\n",
              static_cast<unsigned long long>(empties), t.max_var);

  uint64_t literals = 0;
  s = best_of_three([&] {
    in.clear();
    in.seekg(body);
    std::string line;
    std::vector<uint32_t> more;
    lines = literals = 0;
    while (std::getline(in, line)) {
      uint32_t first;
      bool is_term;
      more.clear();
      uint32_t id = t.read_proof_line(line, first, more, is_term);
      literals += t.clauses[id].size();
      t.clauses.erase(id);
      lines++;
    }
  });
  report("second", s, bytes, lines);
  std::printf("          literals %llu\n", static_cast<unsigned long long>(literals));
  for (const char *ext : {".rup", ".qrat", ".cert", ".grat"})
    std::remove((stem + ext).c_str());
  return 0;
}
