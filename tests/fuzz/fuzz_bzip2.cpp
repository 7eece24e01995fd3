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
// when the plain text ends before that. One difference is libbz2's own (see
// same_up_to_the_lost_call): before a block found corrupt while its text is
// written, the text depends on the sizes of the reads, for the plain
// decompressor too; there the texts must agree up to a bound.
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
constexpr size_t largest_piece = size_t(1) << 20; // of a read of the text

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
// byte among them); from byte `fine` on a byte at a time, up to `fine_end`.
void read_all(ByteReader &reader, Decoded &out, size_t fine = SIZE_MAX,
              size_t fine_end = SIZE_MAX) {
  static const size_t pieces[] = {largest_piece, 1, 4097, size_t(1) << 16, 3};
  std::unique_ptr<char[]> buffer(new char[largest_piece]);
  for (size_t i = 0;; i++) {
    const size_t at = out.text.size();
    if (at >= text_cap || at >= fine_end) {
      out.capped = true;
      return;
    }
    const size_t want = at >= fine
                            ? 1
                            : std::min({pieces[i % (sizeof pieces / sizeof *pieces)],
                                        text_cap - at, fine - at});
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

struct Compressed {
  const uint8_t *data;
  size_t size;
  size_t most; // of a read of the compressed bytes
};

// threads 0: the plain decompressor.
Decoded decode(const Compressed &in, unsigned threads,
               const std::vector<uint64_t> &seeded, size_t fine = SIZE_MAX,
               size_t fine_end = SIZE_MAX) {
  MemoryBytes bytes(in.data, in.size, in.most);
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
    read_all(*reader, out, fine, fine_end);
  }
  out.error = error.message();
  return out;
}

bool is_prefix(const std::string &a, const std::string &b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// libbz2 loses the text of the call in which it finds a block corrupt
// while writing its text (it returns before counting it), so that how much
// text comes before such an error depends on the sizes of the calls: of
// the plain decompressor's reads (here up to largest_piece), of the
// decoder by blocks' calls (at most 64 kB when it decodes a failing block
// as the plain decompressor would). Both texts must then be beginnings of
// the plain text read a byte at a time near the end (which loses at most a
// byte), the decoder by blocks' no more than 64 kB short of it, with the
// same error.
bool same_up_to_the_lost_call(const Compressed &in, const Decoded &plain,
                              const Decoded &got) {
  if (plain.capped || got.capped || plain.error.empty() || plain.error != got.error)
    return false;
  const size_t known = std::min(plain.text.size(), got.text.size());
  const Decoded finely = decode(in, 0, {}, known, known + largest_piece + (1 << 16) + 16);
  return !finely.capped && finely.error == plain.error &&
         is_prefix(plain.text, finely.text) && is_prefix(got.text, finely.text) &&
         finely.text.size() - plain.text.size() <= largest_piece &&
         finely.text.size() - got.text.size() <= (size_t(1) << 16);
}

void judge(const Compressed &in, const Decoded &plain, const Decoded &got,
           const char *run) {
  const size_t common = std::min(plain.text.size(), got.text.size());
  const size_t differs = static_cast<size_t>(
      std::mismatch(plain.text.begin(), plain.text.begin() + common, got.text.begin())
          .first -
      plain.text.begin());
  bool same = differs == common && plain.text.size() == got.text.size();
  if (same && !plain.capped)
    same = !got.capped && plain.error == got.error;
  if (same || same_up_to_the_lost_call(in, plain, got))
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
  const unsigned v = (options >> 3) & 7;
  const Compressed input{data + 1 + 3 * starts, size - 1 - 3 * starts,
                         v ? size_t(1) << (2 * v - 1) : 0};

  std::vector<uint64_t> seeded;
  for (size_t i = 0; i < starts && input.size; i++) {
    const uint8_t *s = data + 1 + 3 * i;
    seeded.push_back((uint64_t(s[0]) << 16 | uint64_t(s[1]) << 8 | s[2]) %
                     (8 * input.size));
  }

  const Decoded plain = decode(input, 0, {});
  judge(input, plain, decode(input, 1, {}), "1 thread");
  judge(input, plain, decode(input, 3, {}), "3 threads");
  if (!seeded.empty())
    judge(input, plain, decode(input, options & 4 ? 3 : 1, seeded), "seeded starts");
  return 0;
}
