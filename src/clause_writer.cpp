/*
 * Formats each clause as a zero-terminated line into a large stream buffer and counts it.
 */
#include "clause_writer.h"

#include "number_format.h"

static constexpr size_t clause_writer_buffer_size = 1 << 20;

ClauseWriter::ClauseWriter(const std::string &path)
    : buffer(new char[clause_writer_buffer_size]) {
  // Must precede open: libstdc++ ignores a buffer set on an open file.
  out.rdbuf()->pubsetbuf(buffer.get(), clause_writer_buffer_size);
  out.open(path);
}

void ClauseWriter::write_clause(const std::vector<int> &clause) {
  // The longest literal, -2147483648, takes 11 bytes, 12 with its blank.
  char line[16];
  for (int lit : clause) {
    char *end = format_int(line, lit);
    *end++ = ' ';
    out.write(line, end - line);
  }
  out.write("0\n", 2);
  clause_count++;
}
