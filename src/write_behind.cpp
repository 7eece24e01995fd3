#include "write_behind.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

bool write_fully(int fd, const char *data, size_t n, size_t piece) {
  while (n) {
    const ssize_t done = ::write(fd, data, n < piece ? n : piece);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

std::unique_ptr<WriteBehind> WriteBehind::start(int fd) {
  std::unique_ptr<WriteBehind> behind(new WriteBehind(fd));
  try {
    behind->worker = std::thread(&WriteBehind::run, behind.get());
  } catch (const std::system_error &) {
    return nullptr;
  }
  return behind;
}

void WriteBehind::write(const char *text, size_t n) {
  assert(worker.joinable());
  while (n) {
    std::vector<char> &block = ring.filling();
    const size_t k = n < block.size() - fill ? n : block.size() - fill;
    std::memcpy(block.data() + fill, text, k);
    fill += k;
    text += k;
    n -= k;
    if (fill == block.size()) {
      ring.hand_over(fill);
      fill = 0;
    }
  }
}

bool WriteBehind::finish() {
  if (!worker.joinable())
    return !failed;
  if (fill)
    ring.hand_over(fill);
  fill = 0;
  ring.finish();
  worker.join();
  return !failed;
}

// The blocks are written in pieces the size of OutputBuffer's: for a
// larger write the kernel takes larger folios, from the free memory a
// virtual machine's host is most likely to have taken back. Writes of 1 MB
// made the .lrat of a 1.4 GB proof take 2.5 times as long as 64 kB ones.
//
// After a failed write the blocks are still taken, so that the writer
// never waits for a thread that has stopped.
void WriteBehind::run() {
  ring.work_through_all([this](const char *data, size_t size) {
    if (!failed && !write_fully(fd, data, size, write_size))
      failed = true;
    return true;
  });
}
