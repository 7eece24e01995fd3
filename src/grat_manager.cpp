#include "grat_manager.h"

#include <cassert>
#include <cstring>
#include <fstream>
#include <iostream>

// Spill files and the final file hold 32-bit values least significant byte
// first; on the little-endian machines we run on that is the in-memory form.
static_assert(sizeof(int32_t) == 4, "GRAT values are 32 bits");

GRATManager::~GRATManager() {
  for (size_t slot : spill_slots)
    output_files::remove(slot);
}

void GRATManager::dump_buffer() {
  OutputBuffer out(spill_file_name(dump_count), OutputKind::scratch);
  out.write(reinterpret_cast<const char *>(buffer.data()),
            buffer.size() * sizeof(int32_t));
  out.close();
  if (!out.good()) {
    if (spill_ok)
      failed_file = spill_file_name(dump_count);
    spill_ok = false;
  }
  spill_sizes.push_back(buffer.size());
  spill_slots.push_back(out.file_slot());
  dump_count++;
  buffer.clear();
}

bool GRATManager::read_buffer() {
  dump_count--;
  buffer.clear();
  assert(spill_sizes.size() == dump_count + 1);
  if (spill_sizes.size() != dump_count + 1)
    return false;
  const size_t values = spill_sizes.back();
  spill_sizes.pop_back();
  std::ifstream in(spill_file_name(dump_count), std::ios::binary);
  if (!in)
    return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // A file of another size is cut off or not the spill written: reading it
  // whole would also write past the end of the buffer.
  if (size < 0 || static_cast<size_t>(size) != values * sizeof(int32_t))
    return false;
  buffer.resize(values);
  in.read(reinterpret_cast<char *>(buffer.data()), size);
  if (in.gcount() == size)
    return true;
  buffer.clear();
  return false;
}

void GRATManager::write_buffer_backwards(OutputBuffer &out, int base) {
  // Resolved and reversed straight into the writer's buffer, as many values
  // at a time as one reservation holds; the buffer keeps the resolved values
  // as the format demands.
  constexpr size_t chunk = OutputBuffer::buffer_capacity() / sizeof(int32_t);
  size_t i = buffer.size();
  while (i) {
    const size_t n = i < chunk ? i : chunk;
    char *const room = out.make_room(n * sizeof(int32_t));
    int32_t value;
    for (size_t k = 0; k < n; k++) {
      int32_t &v = buffer[i - 1 - k];
      if (v < 0)
        v = static_cast<int32_t>(static_cast<uint32_t>(base) - static_cast<uint32_t>(v));
      value = v;
      std::memcpy(room + k * sizeof(int32_t), &value, sizeof value);
    }
    out.commit(room + n * sizeof(int32_t));
    i -= n;
  }
}

bool GRATManager::write_grat_proof(int base, OutputKind kind) {
  proof_out.reset(new OutputBuffer(grat_file, kind));
  OutputBuffer &out = *proof_out;
  write_buffer_backwards(out, base);
  while (dump_count != 0) {
    if (!read_buffer() && failed_file.empty()) {
      failed_file = spill_file_name(dump_count);
      failed_reading = true;
    }
    output_files::remove(spill_slots.back());
    spill_slots.pop_back();
    write_buffer_backwards(out, base);
  }
  out.close();
  if (!out.good() && failed_file.empty())
    failed_file = grat_file;
  return failed_file.empty();
}

void GRATManager::display_grat_proof_human_readable() const {
  size_t i = 0, n = buffer.size();
  auto at = [&](size_t k) { return k < n ? buffer[k] : 0; };
  while (i < n) {
    int32_t code = buffer[i];
    if (code == RUP_LEMMA) {
      std::cout << "RUP " << at(i + 1) << ":";
      i += 2;
      while (i < n && buffer[i] != 0)
        std::cout << " " << buffer[i++];
      std::cout << " CFLT: " << at(i + 1) << std::endl;
      i += 2;
    } else if (code == UNIT_PROP || code == DELETION) {
      std::cout << (code == UNIT_PROP ? "UNIT:" : "DEL:");
      i++;
      while (i < n && buffer[i] != 0)
        std::cout << " " << buffer[i++];
      std::cout << std::endl;
      i++;
    } else if (code == CONFLICT) {
      std::cout << "CONFLICT: " << at(i + 1) << std::endl;
      i += 2;
    } else {
      while (i < n && buffer[i] != 0)
        i++;
      i++;
    }
  }
}
