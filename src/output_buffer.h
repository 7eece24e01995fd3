// An output file written through one buffer: clause lines are formatted
// straight into it, so a line costs no stream call per literal. Text and
// binary outputs alike go through it; the file itself is created, put into
// place and removed by output_files.
//
// The file is written in whole blocks of `block` bytes only (but for the last
// one), so every write starts and ends on a block boundary of the file. The
// kernel then fills whole pages of its cache instead of topping up a partial
// one on each write: writes of 65000 bytes took 40 % more system time than
// writes of 65536, and a 2.7 GB translation spent a sixth less time in the
// kernel with aligned blocks. Formatting may run a few bytes past the block;
// the next operation writes the block out and moves that overshoot to the
// front.
#pragma once

#include <cassert>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "number_format.h"
#include "output_files.h"
#include "write_behind.h"

class OutputBuffer {
  static constexpr size_t block = 1 << 16;
  // A block, plus room for the largest reservation behind a nearly full one.
  static constexpr size_t storage = 2 * block;
  int fd = -1;
  size_t slot = output_files::no_slot;
  std::unique_ptr<char[]> data;
  size_t used = 0;
  bool ok = false;
  bool discard = false; // made, not kept

  std::unique_ptr<WriteBehind> behind;

  void write_to_file(const char *text, size_t n) {
    if (behind) {
      if (ok)
        behind->write(text, n);
      return;
    }
    if (n && fd >= 0 && ok && !write_fully(fd, text, n))
      ok = false;
  }
  void wait_for_writes() {
    if (!behind)
      return;
    if (!behind->finish())
      ok = false;
    behind.reset();
  }
  // Writes the full block at the front and keeps what lies behind it.
  void write_block() {
    assert(used >= block && used <= storage);
    write_to_file(data.get(), block);
    used -= block;
    std::memmove(data.get(), data.get() + block, used);
  }
  // Before each operation: afterwards less than one block is held, so at
  // least `block` bytes are free.
  void make_block_room() {
    if (used >= block)
      write_block();
  }
  __attribute__((noinline)) void write_across_blocks(const char *text, size_t n) {
    assert(used < block && n > block - used);
    const size_t top_up = block - used;
    std::memcpy(data.get() + used, text, top_up);
    used = block;
    text += top_up;
    n -= top_up;
    write_block();
    const size_t whole = n - n % block;
    write_to_file(text, whole);
    std::memcpy(data.get(), text + whole, n - whole);
    used = n - whole;
  }

public:
  // The empty name is an output that is made but not kept (not chosen with
  // --outputs): everything is formatted as usual and goes nowhere.
  explicit OutputBuffer(const std::string &name, OutputKind kind = OutputKind::result)
      : data(new char[storage]) {
    discard = name.empty();
    if (!discard)
      slot = output_files::create(name, kind, fd);
    ok = discard || fd >= 0;
  }
  ~OutputBuffer() { close(); }
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;

  // Writes everything held, the partial block too; only for the end of the
  // file or a jump to another offset.
  void flush() {
    write_to_file(data.get(), used);
    used = 0;
  }
  void write(const char *text, size_t n) {
    make_block_room();
    if (n > block - used) {
      write_across_blocks(text, n);
      return;
    }
    std::memcpy(data.get() + used, text, n);
    used += n;
  }
  // Makes room for n bytes (at most a block) and returns where the next byte
  // goes. The caller writes at most n bytes there and hands the end to
  // `commit`, with no other operation in between.
  char *make_room(size_t n) {
    assert(n <= block);
    (void)n;
    make_block_room();
    return data.get() + used;
  }
  void commit(const char *end) {
    assert(end >= data.get() + used && end <= data.get() + storage);
    used = static_cast<size_t>(end - data.get());
  }
  static constexpr size_t buffer_capacity() { return block; }
  void put(char c) {
    make_block_room();
    data[used++] = c;
  }
  // Room for one formatted number.
  void write_int(int v) {
    make_block_room();
    used = static_cast<size_t>(format_int(data.get() + used, v) - data.get());
  }
  // Writes "l1 l2 ... lk " for the literals of [begin, end). Room is made
  // once for as many literals as fill the block, so the digits are
  // formatted without a capacity check per number.
  template <class It> void write_literals(It begin, It end) {
    constexpr size_t per_literal = 12; // sign, ten digits, blank
    while (begin != end) {
      make_block_room();
      // Ends at most one literal past the block.
      size_t room = (block - used) / per_literal + 1;
      char *d = data.get() + used;
      for (; begin != end && room; ++begin, --room) {
        d = format_int(d, *begin);
        *d++ = ' ';
      }
      used = static_cast<size_t>(d - data.get());
    }
  }

  OutputBuffer &operator<<(int v) {
    write_int(v);
    return *this;
  }
  OutputBuffer &operator<<(char c) {
    put(c);
    return *this;
  }
  OutputBuffer &operator<<(const char *s) {
    write(s, std::strlen(s));
    return *this;
  }
  OutputBuffer &operator<<(const std::string &s) {
    write(s.data(), s.size());
    return *this;
  }
  OutputBuffer &operator<<(std::string_view s) {
    write(s.data(), s.size());
    return *this;
  }

  // The writes from here on made by a thread of their own (see WriteBehind),
  // if one can be started.
  void write_in_thread() {
    if (fd >= 0 && !behind)
      behind = WriteBehind::start(fd);
  }

  // Overwrites bytes at an absolute offset of the file (the problem line).
  void overwrite(long offset, const char *text, size_t n) {
    flush();
    wait_for_writes();
    if (discard)
      return;
    if (fd < 0 || ::pwrite(fd, text, n, offset) != static_cast<ssize_t>(n))
      ok = false;
  }
  // Writes what is held and closes the file; afterwards output_files knows
  // whether it is complete.
  void close() {
    if (fd < 0)
      return;
    flush();
    wait_for_writes();
    if (::close(fd) != 0)
      ok = false;
    fd = -1;
    output_files::closed(slot, ok);
  }
  bool good() const { return ok; }
  // Made but not kept: what is formatted goes nowhere.
  bool discards() const { return discard; }
  // The name the output gets, and where its bytes are until then.
  const std::string &name() const { return output_files::final_name(slot); }
  const std::string &path() const { return output_files::written_path(slot); }
  size_t file_slot() const { return slot; }
};
