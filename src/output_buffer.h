// A text output file written through one large buffer: clause lines are
// formatted straight into it, so a line costs no stream call per literal.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "number_format.h"

class OutputBuffer {
  static constexpr size_t capacity = 1 << 16;
  std::FILE *file = nullptr;
  std::unique_ptr<char[]> data;
  size_t used = 0;
  bool ok = false;

public:
  explicit OutputBuffer(const std::string &path)
      : file(std::fopen(path.c_str(), "w")), data(new char[capacity]) {
    ok = file != nullptr;
    if (file)
      std::setvbuf(file, nullptr, _IONBF, 0);
  }
  ~OutputBuffer() { close(); }
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;

  void flush() {
    if (used && file && std::fwrite(data.get(), 1, used, file) != used)
      ok = false;
    used = 0;
  }
  void write(const char *text, size_t n) {
    if (capacity - used < n) {
      flush();
      if (n > capacity) {
        if (file && std::fwrite(text, 1, n, file) != n)
          ok = false;
        return;
      }
    }
    std::memcpy(data.get() + used, text, n);
    used += n;
  }
  // Makes room for n bytes (at most the capacity) and returns where the next
  // byte goes; it stays valid while no more than n bytes are written.
  char *make_room(size_t n) {
    if (capacity - used < n)
      flush();
    return data.get() + used;
  }
  const char *cursor() const { return data.get() + used; }
  static constexpr size_t buffer_capacity() { return capacity; }
  void put(char c) {
    if (used == capacity)
      flush();
    data[used++] = c;
  }
  // Room for one formatted number.
  void write_int(int v) {
    if (capacity - used < 12)
      flush();
    used = static_cast<size_t>(format_int(data.get() + used, v) - data.get());
  }
  // Writes "l1 l2 ... lk " for the literals of [begin, end). Room for as
  // many literals as fit is made once, so the digits are formatted without a
  // capacity check per number.
  template <class It> void write_literals(It begin, It end) {
    constexpr size_t per_literal = 12; // sign, ten digits, blank
    while (begin != end) {
      if (capacity - used < per_literal)
        flush();
      size_t room = (capacity - used) / per_literal;
      char *d = data.get() + used;
      for (; begin != end && room; ++begin, --room) {
        d = format_int(d, *begin);
        *d++ = ' ';
      }
      used = static_cast<size_t>(d - data.get());
    }
  }

  OutputBuffer &operator<<(int v) { write_int(v); return *this; }
  OutputBuffer &operator<<(char c) { put(c); return *this; }
  OutputBuffer &operator<<(const char *s) { write(s, std::strlen(s)); return *this; }
  OutputBuffer &operator<<(const std::string &s) { write(s.data(), s.size()); return *this; }

  // Overwrites bytes at an absolute offset of the file (the problem line).
  void overwrite(long offset, const char *text, size_t n) {
    flush();
    if (!file || std::fseek(file, offset, SEEK_SET) != 0 ||
        std::fwrite(text, 1, n, file) != n)
      ok = false;
  }
  void close() {
    if (!file)
      return;
    flush();
    if (std::fclose(file) != 0)
      ok = false;
    file = nullptr;
  }
  bool good() const { return ok; }
};
