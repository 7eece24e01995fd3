// Memory of the first pass: runs only the DAG pass of kelvorn on a trace and
// sets the heap it leaves allocated against the budget of 16 bytes per
// parent reference plus 16 bytes per proof line.
//
//   dag_memory TRACE
//
// The translator writes its .rup, .qrat and .cert files next to TRACE when it
// is constructed; give it a path in a scratch folder (a symbolic link does).
// Output: one line of key=value pairs for the benchmark harness.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

#include "proof_translator.h"

namespace {

// Bytes the allocator has handed out and not yet got back.
size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::stol(line.substr(n + 1));
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dag_memory TRACE\n");
    return 2;
  }
  ProofTranslator translator(argv[1], "", -1, false, false);
  translator.formula_given = false;
  std::ifstream proof(argv[1]);
  translator.qrp_format = translator.skip_comments(proof);
  translator.read_prefix(proof);

  const long rss_before = status_kb("VmRSS");
  const size_t heap_before = heap_in_use();
  ParentMap parents;
  size_t empty_count = 0;
  if (translator.qrp_format)
    empty_count = translator.parse_DAG_structure_QRP(proof, parents) ? 1 : 0;
  else
    empty_count = translator.parse_DAG_structure_Zorv(proof, parents).size();
  const size_t heap_after = heap_in_use();
  const long rss_after = status_kb("VmRSS");

  uint64_t refs = 0;
  for (const auto &entry : parents)
    refs += entry.second.size();
  const uint64_t lines = parents.size();
  const double budget = 16.0 * static_cast<double>(refs + lines);
  const double used = static_cast<double>(heap_after - heap_before);
  printf("dag_lines=%llu dag_refs=%llu empty=%zu heap_bytes=%.0f "
         "rss_growth_kb=%ld peak_rss_kb=%ld budget_bytes=%.0f ratio=%.3f\n",
         static_cast<unsigned long long>(lines), static_cast<unsigned long long>(refs),
         empty_count, used, rss_after - rss_before, status_kb("VmHWM"), budget,
         budget > 0 ? used / budget : 0.0);
  return 0;
}
