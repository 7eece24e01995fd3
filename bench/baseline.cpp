// The floor for any translator of a proof trace: read the trace twice, line
// by line, and convert every number on every line, doing nothing else. The
// benchmark sets kelvorn's times against this program's.
//
// Reads go through read(2) into one large buffer; a line that straddles the
// buffer's end is moved to the front before the next read, so no line is
// ever copied otherwise. Conversion is a hand-written digit loop. The sums
// printed at the end keep the compiler from dropping the work.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t BUFFER_SIZE = size_t(1) << 24; // 16 MiB

struct Totals {
  uint64_t lines = 0;
  uint64_t numbers = 0;
  uint64_t sum = 0; // wrap-around sum of all converted values
};

// Converts every number of [p, end): an optional minus sign and digits;
// anything else (letters, blanks) separates numbers.
inline void convert_line(const char *p, const char *end, Totals &t) {
  while (p < end) {
    char c = *p;
    bool negative = false;
    if (c == '-') {
      negative = true;
      if (++p == end)
        break;
      c = *p;
    }
    if (static_cast<unsigned char>(c - '0') > 9) {
      p++;
      continue;
    }
    uint64_t v = 0;
    do {
      v = v * 10 + static_cast<unsigned>(*p - '0');
      p++;
    } while (p < end && static_cast<unsigned char>(*p - '0') <= 9);
    t.sum += negative ? -v : v;
    t.numbers++;
  }
}

bool scan_file(const char *path, std::vector<char> &buffer, Totals &t) {
  int fd = open(path, O_RDONLY);
  if (fd < 0)
    return false;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  char *base = buffer.data();
  size_t kept = 0; // bytes of an unfinished line at the buffer's front
  for (;;) {
    if (kept == buffer.size()) { // one line longer than the buffer
      buffer.resize(buffer.size() * 2);
      base = buffer.data();
    }
    ssize_t got = read(fd, base + kept, buffer.size() - kept);
    if (got < 0) {
      close(fd);
      return false;
    }
    const char *end = base + kept + got;
    const char *line = base;
    if (got == 0) { // last line without a newline
      if (kept) {
        convert_line(line, end, t);
        t.lines++;
      }
      break;
    }
    for (;;) {
      const char *nl = static_cast<const char *>(
          memchr(line, '\n', static_cast<size_t>(end - line)));
      if (!nl)
        break;
      convert_line(line, nl, t);
      t.lines++;
      line = nl + 1;
    }
    kept = static_cast<size_t>(end - line);
    memmove(base, line, kept);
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
