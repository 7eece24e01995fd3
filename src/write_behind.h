// The write(2) calls of one output file made by a thread of its own: the
// writer copies its bytes into large blocks and goes on while the thread
// hands them to the kernel. Putting bytes into the page cache can take as
// long as making them (on a virtual machine the first touch of a page the
// host took back is slow); with the thread the two overlap instead of
// adding up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "block_ring.h"

// Writes the n bytes at `data` to the file in writes of at most `piece`
// bytes, again where a signal cut one short; false once one fails.
bool write_fully(int fd, const char *data, size_t n, size_t piece = SIZE_MAX);

class WriteBehind {
public:
  // Null if no thread can be started: the caller then writes itself.
  static std::unique_ptr<WriteBehind> start(int fd);
  ~WriteBehind() { finish(); }
  WriteBehind(const WriteBehind &) = delete;
  WriteBehind &operator=(const WriteBehind &) = delete;

  void write(const char *text, size_t n);
  // Waits until everything handed over is written; false if a write
  // failed. Nothing is written after it.
  bool finish();

private:
  explicit WriteBehind(int fd) : fd(fd) {}
  void run();

  static constexpr size_t write_size = size_t(1) << 16;
  const int fd;
  BlockRingOf<char> ring{size_t(1) << 20};
  size_t fill = 0;     // bytes in the block being filled
  bool failed = false; // set by the thread, read after the join
  std::thread worker;
};
