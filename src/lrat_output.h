// The lines of an LRAT proof, text or binary, formatted and written in
// threads of their own. The maker of the proof hands each line over as its
// numbers, copied into large blocks; one thread formats them while the
// next lines are made, another writes the formatted bytes to the file
// (WriteBehind), so the pass takes about as long as the slowest of the
// three instead of their sum. Where no thread can be started, each block
// is formatted in the caller's thread when full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "block_ring.h"
#include "output_buffer.h"

class LRATOutput {
public:
  LRATOutput(const std::string &name, bool binary);
  ~LRATOutput() { close(); }
  LRATOutput(const LRATOutput &) = delete;
  LRATOutput &operator=(const LRATOutput &) = delete;

  // "id lits 0 hints 0"
  void add(int32_t id, const int *lits, size_t n, const std::vector<int32_t> &hints);
  // "last d ids 0": text deletion lines carry the id of the last line
  // added; binary ones none.
  void remove(int32_t last, const int32_t *ids, size_t k);
  // Formats and writes everything handed over, and closes the file.
  void close();
  bool good() const { return out.good(); }

private:
  // A block holds records: `add_record`, id, n, n literals, m, m hints;
  // `remove_record`, last, k, k ids.
  enum : int32_t { add_record = 0, remove_record = 1 };

  int32_t *room(size_t n);
  void hand_over();
  void run();
  void format(const int32_t *p, const int32_t *end);
  void put_number(uint32_t u);

  OutputBuffer out;
  const bool binary;
  BlockRing ring{size_t(1) << 20};
  size_t fill = 0;    // values in the block being filled
  std::thread worker; // last: started when everything above is in place
};
