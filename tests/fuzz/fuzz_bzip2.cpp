// libFuzzer target: the bzip2 decoder by blocks against the plain one.
//
// Input layout:
//
//   OPTIONS [ START START START ] BZIP2
//
// OPTIONS is one byte: bits 0..1 are the number of seeded block starts that
// follow (0..3), each three bytes, big-endian, a bit offset into BZIP2
// (taken modulo its size in bits); bit 2 decodes the seeded run with three
// threads instead of one; bits 3..5 (v) cut the compressed bytes into reads
// of uneven sizes up to 2^(2v - 1) bytes (v = 0: as much as asked for). BZIP2 is
// what the decoders read.
//
// BZIP2 is decoded by the plain decompressor (sequential_bzip2_reader), by
// blocks with one and with three threads, and, when starts are seeded, by
// blocks with those offsets taken as false block starts. Every run must give
// the plain one's text byte for byte and then its error (or none); anything
// else aborts, so that libFuzzer records the input. Texts are compared up to
// 64 MB (a few bytes of bzip2 can unpack to many megabytes), the errors only
// when the plain text ends before that.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bzip2_blocks.h"
#include "input_source.h"

namespace {

constexpr size_t text_cap = size_t(64) << 20;

// The compressed bytes, in reads of uneven sizes up to `most` (0: whole).
class MemoryBytes : public ByteReader {
  const uint8_t *bytes;
  size_t size, pos = 0, step = 1, most;

public:
  MemoryBytes(const uint8_t *bytes, size_t size, size_t most)
      : bytes(bytes), size(size), most(most) {}
  size_t read(char *out, size_t n) override {
    size_t k = std::min(n, size - pos);
    if (most) {
      step = step * 5 % 65521 + 1;
      k = std::min(k, step % most + 1);
    }
    std::memcpy(out, bytes + pos, k);
    pos += k;
    return k;
  }
};

struct Decoded {
  std::string text;
  bool capped = false; // stopped at text_cap, the rest unread
  std::string error;
};

// Reads the decoder's text up to text_cap, in pieces of changing sizes (one
// byte among them).
void read_all(ByteReader &reader, Decoded &out) {
  static const size_t pieces[] = {size_t(1) << 20, 1, 4097, size_t(1) << 16, 3};
  std::unique_ptr<char[]> buffer(new char[size_t(1) << 20]);
  for (size_t i = 0;; i++) {
    if (out.text.size() >= text_cap) {
      out.capped = true;
      return;
    }
    const size_t want = std::min(pieces[i % (sizeof pieces / sizeof *pieces)],
                                 text_cap - out.text.size());
    const size_t k = reader.read(buffer.get(), want);
    if (!k)
      return;
    if (k > want) {
      std::fprintf(stderr, "a decoder gave %zu bytes for %zu\n", k, want);
      std::abort();
    }
    out.text.append(buffer.get(), k);
  }
}

// threads 0: the plain decompressor.
Decoded decode(const uint8_t *data, size_t size, size_t most, unsigned threads,
               const std::vector<uint64_t> &seeded) {
  MemoryBytes bytes(data, size, most);
  InputError error;
  Decoded out;
  {
    std::unique_ptr<ByteReader> reader =
        threads ? parallel_bzip2_reader(bytes, error, threads, seeded)
                : sequential_bzip2_reader(bytes, error);
    if (!reader) {
      std::fprintf(stderr, "no decoder with %u threads\n", threads);
      std::abort();
    }
    read_all(*reader, out);
  }
  out.error = error.message();
  return out;
}

void judge(const Decoded &plain, const Decoded &got, const char *run) {
  const size_t common = std::min(plain.text.size(), got.text.size());
  const size_t differs = static_cast<size_t>(
      std::mismatch(plain.text.begin(), plain.text.begin() + common, got.text.begin())
          .first -
      plain.text.begin());
  bool same = differs == common && plain.text.size() == got.text.size();
  if (same && !plain.capped)
    same = !got.capped && plain.error == got.error;
  if (same)
    return;
  std::fprintf(stderr,
               "bzip2 by blocks (%s) differs from the plain decompressor:\n"
               "  plain: %zu bytes%s, error \"%s\"\n"
               "  %s: %zu bytes%s, error \"%s\"\n"
               "  first difference at byte %zu\n",
               run, plain.text.size(), plain.capped ? " (capped)" : "",
               plain.error.c_str(), run, got.text.size(), got.capped ? " (capped)" : "",
               got.error.c_str(), differs);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const unsigned options = data[0];
  const size_t starts = options & 3;
  if (size < 1 + 3 * starts)
    return 0;
  const uint8_t *bz = data + 1 + 3 * starts;
  const size_t bz_size = size - 1 - 3 * starts;
  const unsigned v = (options >> 3) & 7;
  const size_t most = v ? size_t(1) << (2 * v - 1) : 0;

  std::vector<uint64_t> seeded;
  for (size_t i = 0; i < starts && bz_size; i++) {
    const uint8_t *s = data + 1 + 3 * i;
    seeded.push_back((uint64_t(s[0]) << 16 | uint64_t(s[1]) << 8 | s[2]) % (8 * bz_size));
  }

  const Decoded plain = decode(bz, bz_size, most, 0, {});
  judge(plain, decode(bz, bz_size, most, 1, {}), "1 thread");
  judge(plain, decode(bz, bz_size, most, 3, {}), "3 threads");
  if (!seeded.empty())
    judge(plain, decode(bz, bz_size, most, options & 4 ? 3 : 1, seeded), "seeded starts");
  return 0;
}
