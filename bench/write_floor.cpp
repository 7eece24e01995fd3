// The cost of writing a translation's outputs, apart from making them:
// writes the given number of bytes of clause-like text into a fresh file in
// 64 KiB blocks at block boundaries (as kelvorn's writers do). The caller
// removes the file, as it removes kelvorn's outputs, outside the timed run
// (freeing the cached pages of gigabytes is not writing). The benchmark adds its time to
// the baseline's: reading the trace twice and writing outputs of the size the file
// formats fix is the least any translator producing them must do.
//
//     write_floor FILE BYTES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_floor FILE BYTES\n");
    return 1;
  }
  const char *path = argv[1];
  char *end = nullptr;
  const unsigned long long total = std::strtoull(argv[2], &end, 10);
  if (!end || *end) {
    std::fprintf(stderr, "write_floor: BYTES must be a number\n");
    return 1;
  }
  constexpr size_t block = 1 << 16;
  static char text[block];
  for (size_t i = 0; i < block; i++)
    text[i] = "12 -345 6789 0\n"[i % 15];
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path);
    return 1;
  }
  unsigned long long written = 0;
  while (written < total) {
    const size_t n =
        total - written < block ? static_cast<size_t>(total - written) : block;
    const ssize_t w = write(fd, text, n);
    if (w <= 0) {
      std::perror(path);
      close(fd);
      return 1;
    }
    written += static_cast<unsigned long long>(w);
  }
  close(fd);
  std::printf("bytes=%llu\n", written);
  return 0;
}
