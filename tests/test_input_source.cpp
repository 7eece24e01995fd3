// The input layer: compressed inputs read back as the bytes they hold, the
// binary QRP decoder against the text it stands for, seeks back (near and
// far), pipes through their temporary copy, and the errors of inputs that
// are cut short, corrupt or malformed.
#include <algorithm>
#include <bzlib.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <lzma.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include "bzip2_blocks.h"
#include "input_source.h"
#include "line_reader.h"
#include "settings.h"
#include "test_support.h"

namespace {

using test_support::ScratchDirTest;
using test_support::slurp;

std::string gzip(const std::string &text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string bzip2_at(const std::string &text, int level) {
  std::string out(text.size() + text.size() / 100 + 700, '\0');
  unsigned n = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(&out[0], &n, const_cast<char *>(text.data()),
                                     static_cast<unsigned>(text.size()), level, 0, 0),
            BZ_OK);
  out.resize(n);
  return out;
}

std::string bzip2(const std::string &text) { return bzip2_at(text, 9); }

std::string xz(const std::string &text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  size_t n = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const uint8_t *>(text.data()),
                                    text.size(), reinterpret_cast<uint8_t *>(&out[0]), &n,
                                    out.size()),
            LZMA_OK);
  out.resize(n);
  return out;
}

std::string zstd(const std::string &text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const size_t n = ZSTD_compress(&out[0], out.size(), text.data(), text.size(), 3);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

struct Codec {
  const char *name;
  Compression compression;
  std::string (*compress)(const std::string &);
};
const Codec codecs[] = {{"gzip", Compression::gzip, gzip},
                        {"bzip2", Compression::bzip2, bzip2},
                        {"xz", Compression::xz, xz},
                        {"zstd", Compression::zstd, zstd}};

// Several megabytes of proof-like lines, so that every reader refills many
// times and the stream buffer drops its history.
std::string proof_text() {
  std::string text = "p qrp 9 9\ne 1 2 0\n";
  for (int i = 1; i < 150000; i++)
    text += std::to_string(i) + " " + std::to_string(i % 9 + 1) + " -" +
            std::to_string(i % 7 + 1) + " 0 " + std::to_string(i / 2) + " 0\n";
  return text + "r UNSAT\n";
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_all(std::istream &in) {
  std::string text;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount())
    text.append(block, static_cast<size_t>(in.gcount()));
  return text;
}

// LEB128 as DepQBF writes its binary QRP.
void put_number(std::string &out, uint64_t v) {
  do {
    unsigned char b = v & 0x7f;
    v >>= 7;
    if (v)
      b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v);
}
uint32_t literal(int lit) {
  return lit < 0 ? 2u * static_cast<uint32_t>(-lit) + 1 : 2u * static_cast<uint32_t>(lit);
}

class InputSourceTest : public ScratchDirTest {
protected:
  // What Input reads from a file holding `bytes`, and its error.
  std::string decode(const std::string &bytes, std::string &error) {
    const std::string file = path("input");
    write_file(file, bytes);
    Input input;
    input.open(file);
    const std::string text = read_all(input.stream());
    error = input.error();
    return text;
  }
  // A fresh folder `tmp` of the scratch folder as $TMPDIR, where the
  // copies of the tests below go; each test unsets it at its end.
  std::string use_scratch_tmpdir() {
    const std::string tmpdir = path("tmp");
    std::filesystem::create_directory(tmpdir);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    return tmpdir;
  }
};

TEST_F(InputSourceTest, EachCompressionReadsBackItsBytes) {
  const std::string text = proof_text();
  for (const Codec &codec : codecs) {
    SCOPED_TRACE(codec.name);
    const std::string file = path(std::string("proof.") + codec.name);
    write_file(file, codec.compress(text));
    Input input;
    ASSERT_TRUE(input.open(file));
    EXPECT_EQ(input.compression(), codec.compression);
    EXPECT_EQ(read_all(input.stream()), text);
    EXPECT_EQ(input.error(), "");
    // Two streams one after the other read as their concatenation, as the
    // command-line tools read them.
    std::string error;
    EXPECT_EQ(decode(codec.compress("ab\n") + codec.compress("cd\n"), error), "ab\ncd\n");
    EXPECT_EQ(error, "");
  }
}

TEST_F(InputSourceTest, CutOffOrCorruptCompressedInputIsAnError) {
  const std::string text = proof_text();
  for (const Codec &codec : codecs) {
    SCOPED_TRACE(codec.name);
    const std::string packed = codec.compress(text);
    std::string error;
    decode(packed.substr(0, packed.size() / 2), error);
    EXPECT_NE(error.find(std::string(codec.name) + " input"), std::string::npos) << error;
    decode(packed.substr(0, packed.size() - 1), error);
    EXPECT_NE(error, "");
    decode(packed + "junk", error);
    EXPECT_NE(error, "");
    std::string flipped = packed;
    flipped[flipped.size() / 2] ^= 0x55;
    decode(flipped, error);
    EXPECT_NE(error, "");
  }
}

// The stream positions that the readers take (tellg) and return to (seekg):
// a step back within the buffer, and one to the start after megabytes, which
// starts the decompression again.
TEST_F(InputSourceTest, SeeksBackNearAndFar) {
  const std::string text = proof_text();
  const std::string file = path("proof.xz");
  write_file(file, xz(text));
  Input input;
  ASSERT_TRUE(input.open(file));
  std::istream &in = input.stream();
  std::string line;
  std::getline(in, line);
  const std::streampos second = in.tellg();
  EXPECT_EQ(second, std::streampos(10));
  {
    LineReader reader(in);
    std::string_view l;
    for (int i = 0; i < 1000; i++)
      ASSERT_TRUE(reader.next(l));
    EXPECT_EQ(std::string(l), "999 1 -6 0 499 0");
  }
  // The reader put the stream back behind the last line it handed out.
  std::getline(in, line);
  EXPECT_EQ(line, "1000 2 -7 0 500 0");
  read_all(in);
  in.clear();
  in.seekg(second);
  EXPECT_EQ(read_all(in), text.substr(10));
  EXPECT_EQ(input.error(), "");
}

TEST_F(InputSourceTest, BinaryQrpReadsAsItsText) {
  std::string binary = "p bqrp 300 4";
  binary.push_back('\0');
  const std::string head = "p qrp 300 4\ne 1 2 0\na 300 0\ne 0\n";
  for (const auto &block : std::vector<std::pair<char, std::vector<uint32_t>>>{
           {'e', {1, 2}}, {'a', {300}}, {'e', {}}}) {
    binary.push_back('\0');
    binary.push_back(block.first);
    for (uint32_t v : block.second)
      put_number(binary, v);
    binary.push_back('\0');
  }
  struct Step {
    uint32_t id;
    std::vector<int> lits;
    std::vector<uint32_t> parents;
    const char *text;
  };
  const std::vector<Step> steps = {
      {1, {-1, 300}, {}, "1 -1 300 0 0"},
      {200, {2147483647, -2147483647}, {}, "200 2147483647 -2147483647 0 0"},
      {4294967295u, {}, {1, 200}, "4294967295 0 1 200 0"},
      {70000, {1}, {4294967295u, 16384, 128}, "70000 1 0 4294967295 16384 128 0"}};
  std::string text = head;
  for (const Step &s : steps) {
    put_number(binary, s.id);
    for (int lit : s.lits)
      put_number(binary, literal(lit));
    binary.push_back('\0');
    for (uint32_t p : s.parents)
      put_number(binary, p);
    binary.push_back('\0');
    text += std::string(s.text) + "\n";
  }
  binary.push_back('\0');
  binary += "r UNSAT\n";
  text += "r UNSAT\n";
  std::string error;
  EXPECT_EQ(decode(binary, error), text);
  EXPECT_EQ(error, "");
  // Compressed, it is detected after the decompression.
  EXPECT_EQ(decode(zstd(binary), error), text);
  EXPECT_EQ(error, "");
  Input input;
  write_file(path("b"), gzip(binary));
  ASSERT_TRUE(input.open(path("b")));
  EXPECT_TRUE(input.binary_qrp());
  EXPECT_EQ(input.compression(), Compression::gzip);
}

TEST_F(InputSourceTest, MalformedBinaryQrpIsAnError) {
  std::string header = "p bqrp 3 1";
  header.push_back('\0');
  const std::string nul(1, '\0');
  const struct {
    std::string bytes;
    const char *message;
  } cases[] = {
      {"p bqrp 3 1", "no NUL byte after the header"},
      {header + nul + "x" + nul, "quantifier block without 'a' or 'e'"},
      {header + nul + "e\x01", "unexpected end of the trace"},
      {header + "\x01\x01" + nul + nul, "literal of variable 0"},
      {header + "\x01\xff\xff\xff\xff\x1f" + nul + nul, "number beyond 32 bits"},
      {header + "\x01\x02" + nul, "unexpected end of the trace"},
      {header + "\x01\x02" + nul + nul, "unexpected end of the trace"},
  };
  for (const auto &c : cases) {
    std::string error;
    decode(c.bytes, error);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// A pipe is read once; going back reads the temporary copy, which lies in
// $TMPDIR and is gone (unlinked) while it is read.
TEST_F(InputSourceTest, PipeIsReadAgainFromItsCopy) {
  const std::string text = proof_text();
  const std::string packed = bzip2(text);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < packed.size()) {
      const ssize_t w = write(fds[1], packed.data() + done, packed.size() - done);
      if (w <= 0)
        break;
      done += static_cast<size_t>(w);
    }
    close(fds[1]);
  });
  const std::string fifo_path = "/dev/fd/" + std::to_string(fds[0]);
  ASSERT_FALSE(is_regular_input(fifo_path));
  setenv("TMPDIR", dir.c_str(), 1);
  {
    Input input;
    ASSERT_TRUE(input.open(fifo_path));
    EXPECT_TRUE(input.copied());
    std::istream &in = input.stream();
    std::string line;
    std::getline(in, line);
    const std::streampos after_header = in.tellg();
    EXPECT_EQ(line, "p qrp 9 9");
    in.seekg(after_header + std::streamoff(100));
    in.clear();
    in.seekg(0);
    EXPECT_EQ(read_all(in), text);
    in.clear();
    in.seekg(after_header);
    EXPECT_EQ(read_all(in), text.substr(10));
    EXPECT_EQ(input.error(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
  writer.join();
  close(fds[0]);
  unsetenv("TMPDIR");
}

TEST_F(InputSourceTest, NoRoomForTheCopyIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  setenv("TMPDIR", path("missing").c_str(), 1);
  Input input;
  EXPECT_FALSE(input.open("/dev/fd/" + std::to_string(fds[0])));
  EXPECT_NE(input.error().find("unable to create a temporary copy"), std::string::npos);
  unsetenv("TMPDIR");
  close(fds[0]);
}

// The temporary copies the process holds open in `tmpdir` (unlinked, so the
// links of /proc/self/fd end in " (deleted)").
int open_copies_in(const std::string &tmpdir) {
  int n = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.rfind(tmpdir + "/kelvorn-input-", 0) == 0 &&
        has_suffix(target, " (deleted)"))
      n++;
  }
  return n;
}

// An input read twice decompresses bzip2 and xz once: the first pass copies
// the decompressed bytes to $TMPDIR and the second reads the copy. gzip and
// zstd are decompressed again. Where the copy finds no room (no $TMPDIR, a
// file-size limit met half-way) the second pass decompresses again, and says
// why.
TEST_F(InputSourceTest, SlowDecompressionIsReadAgainFromItsCopy) {
  const std::string text = proof_text();
  const std::string tmpdir = path("tmp");
  std::filesystem::create_directory(tmpdir);
  struct Case {
    const Codec &codec;
    std::string tmpdir;
    rlim_t file_size_limit; // 0: none
    bool copied;
  };
  const Case cases[] = {
      {codecs[0], tmpdir, 0, false},          {codecs[1], tmpdir, 0, true},
      {codecs[2], tmpdir, 0, true},           {codecs[3], tmpdir, 0, false},
      {codecs[1], path("missing"), 0, false}, {codecs[2], path("missing"), 0, false},
      {codecs[2], tmpdir, 1 << 20, false}};
  for (const Codec &codec : codecs)
    write_file(path(std::string("proof.") + codec.name), codec.compress(text));
  void (*const old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.codec.name) + " " + c.tmpdir + " " +
                 std::to_string(c.file_size_limit));
    const std::string file = path(std::string("proof.") + c.codec.name);
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    if (c.file_size_limit) {
      struct rlimit limit = old_limit;
      limit.rlim_cur = c.file_size_limit;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    {
      Input input;
      ASSERT_TRUE(input.open(file, true));
      std::istream &in = input.stream();
      EXPECT_EQ(read_all(in), text);
      EXPECT_EQ(open_copies_in(tmpdir), c.copied ? 1 : 0);
      in.clear();
      in.seekg(10);
      EXPECT_EQ(read_all(in), text.substr(10));
      EXPECT_EQ(input.reads_copy(), c.copied);
      EXPECT_EQ(input.error(), "");
      const bool slow = c.codec.compression == Compression::bzip2 ||
                        c.codec.compression == Compression::xz;
      EXPECT_EQ(input.lost_copy().empty(), c.copied || !slow) << input.lost_copy();
      EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_EQ(open_copies_in(tmpdir), 0);
  }
  std::signal(SIGXFSZ, old_handler);
  unsetenv("TMPDIR");
}

// An xz input that decompresses faster than a gigabyte per second (very
// repetitive text) drops its copy after the first 64 MB: decompressing it
// again costs less than writing and reading the copy. Nothing is reported.
TEST_F(InputSourceTest, FastDecompressionDropsItsCopy) {
  // Lines of a thousand bytes: each is decoded as long copies from the
  // line before, at some 2 GB per second.
  std::string line;
  for (int i = 1; i < 160; i++)
    line += std::to_string(i * 7919 % 100000 - 50000) + " ";
  line += "0\n";
  std::string text;
  while (text.size() < (size_t(80) << 20))
    text += line;
  std::string packed(lzma_stream_buffer_bound(text.size()), '\0');
  size_t n = 0;
  ASSERT_EQ(lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const uint8_t *>(text.data()),
                                    text.size(), reinterpret_cast<uint8_t *>(&packed[0]),
                                    &n, packed.size()),
            LZMA_OK);
  packed.resize(n);
  write_file(path("fast.xz"), packed);
  const std::string tmpdir = use_scratch_tmpdir();
  {
    Input input;
    ASSERT_TRUE(input.open(path("fast.xz"), true));
    std::istream &in = input.stream();
    EXPECT_EQ(read_all(in), text);
    EXPECT_EQ(open_copies_in(tmpdir), 0);
    in.clear();
    in.seekg(std::streamoff(line.size()));
    EXPECT_EQ(read_all(in), text.substr(line.size()));
    EXPECT_FALSE(input.reads_copy());
    EXPECT_EQ(input.lost_copy(), "");
    EXPECT_EQ(input.error(), "");
  }
  unsetenv("TMPDIR");
}

// The bytes of a string, in reads of uneven sizes.
class StringBytes : public ByteReader {
  const std::string &bytes;
  size_t pos = 0, step = 1;

public:
  explicit StringBytes(const std::string &bytes) : bytes(bytes) {}
  size_t read(char *out, size_t n) override {
    step = step * 7 % 65521 + 1;
    const size_t k = std::min({n, bytes.size() - pos, step * 37});
    std::memcpy(out, bytes.data() + pos, k);
    pos += k;
    return k;
  }
};

// The text and the error of bzip2 input: `threads` 0 is the plain
// decompressor, more decode by blocks in parallel.
std::pair<std::string, std::string> bzip2_decode(const std::string &packed,
                                                 unsigned threads,
                                                 std::vector<uint64_t> seeded = {}) {
  StringBytes bytes(packed);
  InputError error;
  std::unique_ptr<ByteReader> reader =
      threads ? parallel_bzip2_reader(bytes, error, threads, std::move(seeded))
              : sequential_bzip2_reader(bytes, error);
  EXPECT_TRUE(reader);
  std::string text;
  std::unique_ptr<char[]> block(new char[size_t(1) << 20]);
  while (const size_t k = reader->read(block.get(), size_t(1) << 20))
    text.append(block.get(), k);
  return {text, error.message()};
}

// Decodes by blocks with 1 and 3 threads: the plain decompressor's text and
// error, which it returns.
std::string expect_as_plain(const std::string &packed) {
  const auto plain = bzip2_decode(packed, 0);
  for (unsigned threads : {1u, 3u}) {
    const auto got = bzip2_decode(packed, threads);
    EXPECT_TRUE(got.first == plain.first)
        << got.first.size() << " vs " << plain.first.size();
    EXPECT_EQ(got.second, plain.second);
  }
  return plain.second;
}

// bzip2 decoded by blocks in parallel gives what the plain decompressor
// gives: the text of whole inputs (many blocks at level 1, a few at 9,
// several streams one after the other, an empty stream, a block of one
// byte repeated that unpacks to some 46 MB), and the same text up to the
// same error for inputs cut short, with a bit flipped (in the header, the
// magics, the CRCs, the data) or with bytes after the last stream.
TEST_F(InputSourceTest, Bzip2ByBlocksReadsAsThePlainDecompressor) {
  const std::string text = proof_text();
  const std::string half = text.substr(0, text.size() / 2);
  const std::string runs(size_t(50) << 20, 'a');
  // Damaged are only the smaller inputs: six blocks are enough to show it.
  const std::string small = text.substr(0, 550000);
  const struct {
    const char *name;
    std::string packed, text;
    bool damaged;
  } inputs[] = {
      {"level 1", bzip2_at(text, 1), text, false},
      {"level 9", bzip2_at(text, 9), text, false},
      {"streams",
       bzip2_at(half, 1) + bzip2_at("", 9) + bzip2_at(text.substr(half.size()), 9), text,
       false},
      {"runs", bzip2_at(runs, 9), runs, false},
      {"small, level 1", bzip2_at(small, 1), small, true},
      {"small streams",
       bzip2_at(small.substr(0, 250000), 1) + bzip2_at(small.substr(250000), 2), small,
       true}};
  for (const auto &input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string &p = input.packed;
    for (unsigned threads : {1u, 3u}) {
      const auto got = bzip2_decode(p, threads);
      EXPECT_TRUE(got.first == input.text)
          << got.first.size() << " of " << input.text.size();
      EXPECT_EQ(got.second, "");
    }
    if (!input.damaged)
      continue;
    std::vector<std::pair<std::string, std::string>> damaged;
    for (size_t cut : {size_t(1), size_t(3), size_t(5), size_t(9), size_t(10), size_t(11),
                       size_t(40), p.size() / 3, p.size() - 20, p.size() - 5})
      damaged.push_back({"cut " + std::to_string(cut), p.substr(0, p.size() - cut)});
    for (size_t at : {size_t(1), size_t(3), size_t(4), size_t(7), size_t(9), size_t(11),
                      size_t(40), p.size() / 4, p.size() / 2, p.size() - 12, p.size() - 8,
                      p.size() - 3, p.size() - 1})
      for (int bit : {0, 5}) {
        std::string flipped = p;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
        damaged.push_back(
            {"flip " + std::to_string(at) + "." + std::to_string(bit), flipped});
      }
    damaged.push_back({"nothing", ""});
    for (const char *tail : {"junk", "B", "BZh9", "BZh0000000", "\0"})
      damaged.push_back({std::string("after: ") + tail,
                         p + std::string(tail, std::strlen(tail) + !*tail)});
    for (const auto &d : damaged) {
      SCOPED_TRACE(d.first);
      expect_as_plain(d.second);
    }
  }
}

// A block start found in the data of a block (the magic can occur there
// by chance) makes the block before it fail up to that start; the block is
// tried again up to the next start, and the text is whole. Seeded here: in
// the first block's CRC, in its data, two next to each other, in the middle
// of the input, in the block of the second stream.
TEST_F(InputSourceTest, Bzip2FalseBlockStartsAreSkipped) {
  const std::string text = proof_text();
  const std::string packed = bzip2_at(text, 1) + bzip2_at(text.substr(0, 1000), 9);
  // Bit offsets inside the data of blocks of both streams.
  const std::vector<uint64_t> seeded = {32 + 48 + 5,
                                        32 + 6000,
                                        32 + 6001,
                                        32 + 90000,
                                        8 * packed.size() / 2,
                                        8 * packed.size() / 2 + 77,
                                        8 * packed.size() - 300};
  for (unsigned threads : {1u, 3u}) {
    const auto got = bzip2_decode(packed, threads, seeded);
    EXPECT_TRUE(got.first == text + text.substr(0, 1000)) << got.first.size();
    EXPECT_EQ(got.second, "");
  }
  // Damaged as well: the same text up to the same error as the plain one.
  std::string flipped = packed;
  flipped[packed.size() / 2 + 100] ^= 0x10;
  const auto plain = bzip2_decode(flipped, 0);
  const auto got = bzip2_decode(flipped, 2, seeded);
  EXPECT_TRUE(got.first == plain.first)
      << got.first.size() << " vs " << plain.first.size();
  EXPECT_EQ(got.second, plain.second);
  EXPECT_NE(got.second, "");
}

// A file made by the bzip2 tool whose block header holds the block magic 22
// bits into the block's CRC: its data ("b", 45062328 times "a", then bytes
// of chosen groups) was chosen so that the CRC's last 10 bits, the
// randomised bit, origPtr (the number of rotations before the text's own:
// its "a"s and the bytes below "b") and the first 13 bits of the used-groups
// map spell the magic's bits. The scan finds that false start; the block
// fails up to it and is decoded whole up to the next.
TEST_F(InputSourceTest, Bzip2FileWithAFalseBlockMagic) {
  const std::string packed =
      slurp(std::string(KELVORN_TEST_DATA) + "/false_block_magic.bz2");
  ASSERT_EQ(packed.size(), 84u);
  uint64_t at102 = 0;
  for (unsigned i = 0; i < 8; i++)
    at102 = at102 << 8 | static_cast<unsigned char>(packed[102 / 8 + i]);
  EXPECT_EQ((at102 >> (64 - 102 % 8 - 48)) & ((uint64_t(1) << 48) - 1), 0x314159265359u);
  const auto plain = bzip2_decode(packed, 0);
  ASSERT_EQ(plain.second, "");
  ASSERT_EQ(plain.first.size(), 45062340u);
  EXPECT_EQ(plain.first.substr(0, 3), "baa");
  for (unsigned threads : {1u, 3u}) {
    const auto got = bzip2_decode(packed + packed, threads);
    EXPECT_TRUE(got.first == plain.first + plain.first) << got.first.size();
    EXPECT_EQ(got.second, "");
  }
}

// A process whose address space or data is limited decodes bzip2 without
// threads: the blocks they decode ahead would take memory that a run near
// its limit needs. The limit set is far above anything used.
TEST(Bzip2Threads, NoneUnderAMemoryLimit) {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(resource, &old_limit), 0);
    if (old_limit.rlim_cur != RLIM_INFINITY)
      continue;
    struct rlimit limit = old_limit;
    limit.rlim_cur = rlim_t(1) << 46;
    ASSERT_EQ(setrlimit(resource, &limit), 0);
    const unsigned threads = bzip2_block_threads();
    setrlimit(resource, &old_limit);
    EXPECT_EQ(threads, 0u) << resource;
  }
}

// A bzip2 stream as libbz2 reads it, with the coding table of block
// `block` (0: the first) lengthened by `pairs` steps down and up of its
// first code length (bits 11 10 before the 0 that ends the length): the
// same text, and a block as long as one likes. 4 bits a pair: with an even
// number of pairs the bytes after the block stay as they were.
std::string with_long_table(const std::string &packed, size_t block, size_t pairs) {
  std::string bits;
  for (unsigned char c : packed)
    for (int i = 7; i >= 0; i--)
      bits.push_back(c >> i & 1 ? '1' : '0');
  const std::string magic = "001100010100000101011001001001100101001101011001";
  size_t p = bits.find(magic, 32);
  for (size_t b = 0; b < block; b++)
    p = bits.find(magic, p + 48);
  EXPECT_NE(p, std::string::npos);
  const auto take = [&bits, &p](unsigned n) {
    const unsigned long v = std::stoul(bits.substr(p, n), nullptr, 2);
    p += n;
    return v;
  };
  p += 48 + 32 + 1 + 24; // magic, CRC, randomised, origPtr
  const unsigned long used16 = take(16);
  for (int i = 0; i < 16; i++)
    if (used16 >> (15 - i) & 1)
      p += 16;
  p += 3; // groups
  const unsigned long selectors = take(15);
  for (unsigned long i = 0; i < selectors; i++) {
    while (bits[p] == '1')
      p++;
    p++;
  }
  const unsigned long first_length = take(5);
  std::string pad;
  for (size_t i = 0; i < pairs; i++)
    pad += first_length > 1 ? "1110" : "1011";
  bits.insert(p, pad);
  bits.resize((bits.size() + 7) / 8 * 8, '0');
  std::string out;
  for (size_t i = 0; i < bits.size(); i += 8)
    out.push_back(static_cast<char>(std::stoul(bits.substr(i, 8), nullptr, 2)));
  return out;
}

// libbz2 reads blocks longer than any encoder writes them (their code
// lengths may step up and down without end): decoded by blocks they give
// what the plain decompressor gives, whole, cut or followed by junk. At
// level 1, 700000 pairs make a block beyond the longest an encoder writes,
// 1400000 beyond twice that.
TEST_F(InputSourceTest, Bzip2BlocksLongerThanAnEncoderWrites) {
  std::string hello;
  for (int i = 0; i < 10; i++)
    hello += "hello, world\n";
  const std::string three = proof_text().substr(0, 250000); // three blocks at level 1
  const std::string long_one = with_long_table(bzip2_at(hello, 1), 0, 700000);
  const std::string longer = with_long_table(bzip2_at(hello, 1), 0, 1400000);
  const std::string middle = with_long_table(bzip2_at(three, 1), 1, 700000);
  const struct {
    const char *name;
    std::string packed, text;
  } whole[] = {{"one block", long_one, hello},
               {"one block, longer", longer, hello},
               {"middle block", middle, three},
               {"two streams", middle + long_one, three + hello}};
  for (const auto &w : whole) {
    SCOPED_TRACE(w.name);
    const auto plain = bzip2_decode(w.packed, 0);
    EXPECT_TRUE(plain.first == w.text) << plain.first.size();
    EXPECT_EQ(plain.second, "");
    for (unsigned threads : {1u, 3u}) {
      const auto got = bzip2_decode(w.packed, threads);
      EXPECT_TRUE(got.first == w.text) << got.first.size();
      EXPECT_EQ(got.second, "");
    }
  }
  const struct {
    const char *name;
    std::string packed;
  } damaged[] = {
      {"cut in the table", long_one.substr(0, 200000)},
      {"cut after it", middle.substr(0, middle.size() - 20)},
      {"junk after it", long_one + "junk"},
      {"cut in the table beyond the longest block", long_one.substr(0, 340000)},
      {"table, then junk", long_one.substr(0, 340000) + std::string(64, 'j')}};
  for (const auto &d : damaged) {
    SCOPED_TRACE(d.name);
    EXPECT_NE(expect_as_plain(d.packed), "");
  }
}

// A block that libbz2 finds corrupt while it writes the block's text (a
// fuzzer's find: one block at level 1, its text corrupt after some 3.5 MB)
// loses the text of the call that finds it, so that how much comes before
// the error depends on the sizes of the calls, for the plain decompressor
// (its reads, here of 1 MB) as by blocks (calls of 64 kB there): the same
// error, after texts of which one begins the other and that differ by less
// than one read. (Decoded by blocks in calls as large as the block's text,
// all 3.5 MB were lost.)
TEST_F(InputSourceTest, Bzip2BlockFoundCorruptWhileItsTextIsWritten) {
  const std::string packed =
      slurp(std::string(KELVORN_SOURCE_DIR) +
            "/tests/fuzz/regressions-bzip2/block_corrupt_while_its_text_is_written")
          .substr(1); // the fuzz target's options byte
  const auto plain = bzip2_decode(packed, 0);
  ASSERT_EQ(plain.second, "ERROR: bzip2 input: corrupt data");
  ASSERT_GE(plain.first.size(), size_t(3) << 20);
  for (unsigned threads : {1u, 3u}) {
    const auto got = bzip2_decode(packed, threads);
    EXPECT_EQ(got.second, plain.second);
    const std::string &shorter =
        got.first.size() < plain.first.size() ? got.first : plain.first;
    const std::string &longer =
        got.first.size() < plain.first.size() ? plain.first : got.first;
    EXPECT_TRUE(longer.compare(0, shorter.size(), shorter) == 0);
    EXPECT_LT(longer.size() - shorter.size(), size_t(1) << 20)
        << got.first.size() << " vs " << plain.first.size();
  }
}

// bzip2 keeps its copy however fast its text comes: its blocks are decoded
// in other threads, so the read-ahead thread's time (which judges xz) is
// nearly nothing. 80 MB of one byte repeated, beyond the 64 MB judged.
TEST_F(InputSourceTest, Bzip2KeepsItsCopyPastTheJudgement) {
  const std::string text(size_t(80) << 20, 'a');
  write_file(path("runs.bz2"), bzip2(text));
  const std::string tmpdir = use_scratch_tmpdir();
  {
    Input input;
    ASSERT_TRUE(input.open(path("runs.bz2"), true));
    std::istream &in = input.stream();
    EXPECT_TRUE(read_all(in) == text);
    EXPECT_EQ(open_copies_in(tmpdir), 1);
    in.clear();
    in.seekg(100);
    EXPECT_TRUE(read_all(in) == text.substr(100));
    EXPECT_TRUE(input.reads_copy());
    EXPECT_EQ(input.error(), "");
  }
  EXPECT_EQ(open_copies_in(tmpdir), 0);
  unsetenv("TMPDIR");
}

TEST_F(InputSourceTest, PlainFilesTakeTheFastRoad) {
  write_file(path("plain"), "p qrp 1 1\n");
  Input input;
  ASSERT_TRUE(input.open(path("plain")));
  EXPECT_EQ(input.compression(), Compression::none);
  EXPECT_FALSE(input.copied());
  EXPECT_EQ(dynamic_cast<std::filebuf *>(input.stream().rdbuf()) != nullptr, true);
  EXPECT_EQ(read_all(input.stream()), "p qrp 1 1\n");
}

} // namespace
