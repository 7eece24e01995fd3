// The GRAT proof under construction: a flat stream of 32-bit values grouped
// into items, appended in proof order and written to the .grat file in
// reverse. Lemmas are named by negative references -k (the k-th .rup clause)
// until the final ids are known; write_grat_proof resolves them. Long proofs
// are spilled to numbered files "<grat_file>0", "<grat_file>1", ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output_buffer.h"

class GRATManager {
public:
  std::vector<int32_t> buffer;
  size_t buffer_limit;
  uint32_t dump_count = 0;
  std::string grat_file;

  GRATManager(const std::string &grat_file, size_t buffer_limit)
      : buffer_limit(buffer_limit), grat_file(grat_file) {}
  // Spill files not read back yet are removed: they are of no use after
  // the run, whatever its outcome.
  ~GRATManager();
  GRATManager(const GRATManager &) = delete;
  GRATManager &operator=(const GRATManager &) = delete;

  // Item codes of the GRAT format.
  enum : int32_t {
    UNIT_PROP = 1,
    DELETION = 2,
    RUP_LEMMA = 3,
    CONFLICT = 5,
    RAT_COUNTS = 6
  };

  void open_proof() { push(RAT_COUNTS, 0); }
  void unit_clause(int id) {
    push(UNIT_PROP, id);
    buffer.push_back(0);
  }
  void unit_clauses(const std::vector<int> &ids) {
    buffer.push_back(UNIT_PROP);
    unit_sequence(ids);
    buffer.push_back(0);
  }
  void delete_clauses(const std::vector<int> &ids) {
    buffer.push_back(DELETION);
    unit_sequence(ids);
    buffer.push_back(0);
  }
  void open_rup_lemma(int lemma) { push(RUP_LEMMA, lemma); }
  void unit(int id) { buffer.push_back(id); }
  void unit_sequence(const std::vector<int> &ids) {
    buffer.insert(buffer.end(), ids.begin(), ids.end());
  }
  void rev_unit_sequence(const std::vector<int> &ids) {
    buffer.insert(buffer.end(), ids.rbegin(), ids.rend());
  }
  void close_rup_lemma(int conflict) { push(0, conflict); }
  void conflict_clause(int id) { push(CONFLICT, id); }

  void dump_buffer();
  // Replaces the buffer by the newest spill file; false if it could not be
  // read back completely.
  bool read_buffer();
  void write_buffer_backwards(OutputBuffer &out, int base);
  // Writes and closes the .grat file; false if it or a spill file failed.
  bool write_grat_proof(int base, OutputKind kind = OutputKind::result);
  // The .grat file once write_grat_proof has begun it, else null.
  const OutputBuffer *proof_output() const { return proof_out.get(); }
  void display_grat_proof_human_readable() const;

  std::string spill_file_name(uint32_t n) const { return grat_file + std::to_string(n); }
  // False once writing a spill file failed.
  bool spills_good() const { return spill_ok; }

  // After a failure: the first file that could not be written, or read back
  // when `failed_reading` is set.
  std::string failed_file;
  bool failed_reading = false;

private:
  // Two values; inserting an initializer list would go through the general
  // range insertion, several times dearer for items this short.
  void push(int32_t a, int32_t b) {
    buffer.push_back(a);
    buffer.push_back(b);
  }

  bool spill_ok = true;
  // The number of values written to each spill file, to tell a file that
  // reads back short (cut off, replaced) from a complete one, and its slot
  // in output_files.
  std::vector<size_t> spill_sizes;
  std::vector<size_t> spill_slots;
  std::unique_ptr<OutputBuffer> proof_out;
};
