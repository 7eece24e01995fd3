// The floor for any translator of a proof trace: read the trace twice, line
// by line, and convert every number on every line, doing nothing else. The
// benchmark sets kelvorn's times against this program's.
//
// Reads go through read(2) into one large buffer; the bytes after the last
// newline of a read are moved to the front before the next read, so no line
// is ever copied otherwise. Conversion is a hand-written digit loop. The sums
// printed at the end keep the compiler from dropping the work.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t SLACK = 1;
constexpr size_t BUFFER_SIZE = size_t(1) << 20; // 1 MiB: parsed while still in cache

struct Totals {
  uint64_t lines = 0;
  uint64_t numbers = 0;
  uint64_t sum = 0; // wrap-around sum of all converted values
};

// Converts every number of [p, end), which ends in a newline: an optional
// minus sign and digits; any other character separates numbers. The final
// newline stops every digit run, so the digit loop needs no bounds check.
// (Converting 8 digits at once from one 8-byte load measured slower: the
// numbers of a trace are short and their lengths predictable enough.)
inline void convert_lines(const char *p, const char *end, Totals &t) {
  assert(p < end && end[-1] == '\n');
  uint64_t lines = 0, numbers = 0, sum = 0;
  bool negative = false;
  while (p < end) {
    unsigned c = static_cast<unsigned char>(*p);
    if (c - '0' <= 9) {
      uint64_t v = 0;
      do {
        v = v * 10 + (c - '0');
        c = static_cast<unsigned char>(*++p);
      } while (c - '0' <= 9);
      sum += negative ? -v : v;
      numbers++;
      negative = false;
      continue;
    }
    negative = c == '-';
    lines += c == '\n';
    p++;
  }
  t.lines += lines;
  t.numbers += numbers;
  t.sum += sum;
}

bool scan_file(const char *path, std::vector<char> &buffer, Totals &t) {
  int fd = open(path, O_RDONLY);
  if (fd < 0)
    return false;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  size_t kept = 0; // bytes of an unfinished line at the buffer's front
  for (;;) {
    if (kept + SLACK >= buffer.size()) // one line longer than the buffer
      buffer.resize(buffer.size() * 2);
    char *base = buffer.data();
    // The slack holds the newline a last unfinished line lacks.
    ssize_t got = read(fd, base + kept, buffer.size() - SLACK - kept);
    if (got < 0) {
      close(fd);
      return false;
    }
    if (got == 0) {
      if (kept) {
        base[kept] = '\n';
        convert_lines(base, base + kept + 1, t);
      }
      break;
    }
    const char *end = base + kept + got;
    const char *last =
        static_cast<const char *>(memrchr(base + kept, '\n', static_cast<size_t>(got)));
    if (last) {
      convert_lines(base, last + 1, t);
      kept = static_cast<size_t>(end - (last + 1));
      memmove(base, last + 1, kept);
    } else {
      kept += static_cast<size_t>(got);
    }
  }
  close(fd);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: baseline TRACE\n");
    return 2;
  }
  std::vector<char> buffer(BUFFER_SIZE);
  Totals t;
  for (int pass = 0; pass < 2; pass++)
    if (!scan_file(argv[1], buffer, t)) {
      fprintf(stderr, "baseline: cannot read %s\n", argv[1]);
      return 1;
    }
  printf("lines %llu numbers %llu sum %llu\n",
         static_cast<unsigned long long>(t.lines / 2),
         static_cast<unsigned long long>(t.numbers / 2),
         static_cast<unsigned long long>(t.sum));
  return 0;
}
