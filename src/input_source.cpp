// The reader chain of input_source.h: file or pipe bytes, the four
// decompressors, the binary QRP decoder, and the stream buffer over them.
#include "input_source.h"

#include <bzlib.h>
#include <cassert>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#include <zstd.h>

#include "bzip2_blocks.h"
#include "number_format.h"

const char *compression_name(Compression c) {
  switch (c) {
  case Compression::gzip:
    return "gzip";
  case Compression::bzip2:
    return "bzip2";
  case Compression::xz:
    return "xz";
  case Compression::zstd:
    return "zstd";
  case Compression::none:
    break;
  }
  return "none";
}

namespace {

Compression compression_of(const unsigned char *b, size_t n) {
  if (n >= 2 && b[0] == 0x1f && b[1] == 0x8b)
    return Compression::gzip;
  if (n >= 3 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h')
    return Compression::bzip2;
  if (n >= 6 && std::memcmp(b,
                            "\xfd"
                            "7zXZ\0",
                            6) == 0)
    return Compression::xz;
  if (n >= 4 && b[0] == 0x28 && b[1] == 0xb5 && b[2] == 0x2f && b[3] == 0xfd)
    return Compression::zstd;
  return Compression::none;
}

constexpr char binary_qrp_magic[] = "p bqrp ";
constexpr size_t binary_qrp_magic_size = sizeof binary_qrp_magic - 1;

bool starts_binary_qrp(const char *b, size_t n) {
  return n >= binary_qrp_magic_size &&
         std::memcmp(b, binary_qrp_magic, binary_qrp_magic_size) == 0;
}

// Serves the bytes looked at first, then the rest of the reader below.
class Replay : public ByteReader {
  ByteReader &lower;
  std::string head;
  size_t pos = 0;

public:
  Replay(ByteReader &lower, std::string head) : lower(lower), head(std::move(head)) {}
  size_t read(char *out, size_t n) override {
    if (pos < head.size()) {
      const size_t k = std::min(n, head.size() - pos);
      std::memcpy(out, head.data() + pos, k);
      pos += k;
      return k;
    }
    return lower.read(out, n);
  }
};

// Up to n bytes from the reader, fewer only at its end.
std::string read_head(ByteReader &in, size_t n) {
  std::string head(n, '\0');
  size_t got = 0;
  while (got < n) {
    const size_t k = in.read(&head[got], n - got);
    if (!k)
      break;
    got += k;
  }
  head.resize(got);
  return head;
}

/*------------------------------------------------------------------------*/
// Decompressors. Each reads compressed bytes in large blocks and hands out
// what its library makes of them. Concatenated streams (as pigz, pbzip2 or
// cat of two compressed files make them) are read one after the other, as
// the command-line tools do; anything else after the last stream, and a
// stream cut short, is an error.

class Decompressor : public ByteReader {
protected:
  static constexpr size_t block = size_t(1) << 18;
  ByteReader &lower;
  InputError &error;
  std::unique_ptr<char[]> input{new char[block]};
  const char *in_next = nullptr;
  size_t in_left = 0;
  bool input_ended = false;
  bool in_stream = true; // inside a stream, not between two
  bool done = false;
  const char *const name;

  // More input when all of it is used; false at its end.
  bool refill() {
    if (in_left)
      return true;
    if (input_ended)
      return false;
    const size_t got = lower.read(input.get(), block);
    if (!got) {
      input_ended = true;
      return false;
    }
    in_next = input.get();
    in_left = got;
    return true;
  }
  void fail(const std::string &what) {
    error.report(std::string("ERROR: ") + name + " input: " + what);
    done = true;
  }

  enum Result { progress, stream_end, stuck, failed };
  // One call of the library: consumes from in_next/in_left, writes to
  // out/n, reports how many bytes it wrote.
  virtual Result step(char *out, size_t n, size_t &written) = 0;
  // Ready for the next of several concatenated streams.
  virtual bool restart_stream() = 0;

public:
  Decompressor(ByteReader &lower, InputError &error, const char *name)
      : lower(lower), error(error), name(name) {}

  size_t read(char *out, size_t n) override {
    size_t produced = 0;
    while (produced < n && !done) {
      refill();
      if (!in_stream) {
        if (!in_left) {
          done = true; // the last stream ended with the input
          break;
        }
        if (!restart_stream()) {
          fail("cannot start the next stream");
          break;
        }
        in_stream = true;
      }
      size_t written = 0;
      const Result r = step(out + produced, n - produced, written);
      produced += written;
      if (r == failed)
        break;
      if (r == stream_end)
        in_stream = false;
      else if (r == stuck && !written && !in_left && input_ended) {
        fail("unexpected end of the compressed data");
        break;
      }
    }
    return produced;
  }
};

class GzipReader : public Decompressor {
  z_stream z{};
  bool ready = false;

public:
  GzipReader(ByteReader &lower, InputError &error) : Decompressor(lower, error, "gzip") {
    ready = inflateInit2(&z, 15 + 16) == Z_OK;
    if (!ready)
      fail("cannot set up zlib");
  }
  ~GzipReader() override {
    if (ready)
      inflateEnd(&z);
  }
  Result step(char *out, size_t n, size_t &written) override {
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in_next));
    z.avail_in = static_cast<uInt>(in_left);
    const uInt room = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
    z.next_out = reinterpret_cast<Bytef *>(out);
    z.avail_out = room;
    const int r = inflate(&z, Z_NO_FLUSH);
    written = room - z.avail_out;
    in_next += in_left - z.avail_in;
    in_left = z.avail_in;
    if (r == Z_STREAM_END)
      return stream_end;
    if (r == Z_OK)
      return progress;
    if (r == Z_BUF_ERROR)
      return stuck;
    fail(z.msg ? z.msg : "corrupt data");
    return failed;
  }
  bool restart_stream() override { return inflateReset(&z) == Z_OK; }
};

class Bzip2Reader : public Decompressor {
  bz_stream s{};
  bool ready = false;

public:
  Bzip2Reader(ByteReader &lower, InputError &error)
      : Decompressor(lower, error, "bzip2") {
    ready = BZ2_bzDecompressInit(&s, 0, 0) == BZ_OK;
    if (!ready)
      fail("cannot set up libbz2");
  }
  ~Bzip2Reader() override {
    if (ready)
      BZ2_bzDecompressEnd(&s);
  }
  Result step(char *out, size_t n, size_t &written) override {
    s.next_in = const_cast<char *>(in_next);
    s.avail_in = static_cast<unsigned>(in_left);
    const unsigned room = static_cast<unsigned>(std::min<size_t>(n, UINT_MAX));
    s.next_out = out;
    s.avail_out = room;
    const int r = BZ2_bzDecompress(&s);
    written = room - s.avail_out;
    const size_t used = in_left - s.avail_in;
    in_next += used;
    in_left = s.avail_in;
    if (r == BZ_STREAM_END)
      return stream_end;
    if (r == BZ_OK)
      return written || used ? progress : stuck;
    fail(r == BZ_DATA_ERROR_MAGIC ? "not bzip2 data" : "corrupt data");
    return failed;
  }
  bool restart_stream() override {
    BZ2_bzDecompressEnd(&s);
    s = bz_stream{};
    ready = BZ2_bzDecompressInit(&s, 0, 0) == BZ_OK;
    return ready;
  }
};

class XzReader : public Decompressor {
  lzma_stream s = LZMA_STREAM_INIT;
  bool ready = false;

public:
  XzReader(ByteReader &lower, InputError &error) : Decompressor(lower, error, "xz") {
    // LZMA_CONCATENATED reads concatenated .xz streams as one.
    ready = lzma_stream_decoder(&s, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
    if (!ready)
      fail("cannot set up liblzma");
  }
  ~XzReader() override { lzma_end(&s); }
  Result step(char *out, size_t n, size_t &written) override {
    s.next_in = reinterpret_cast<const uint8_t *>(in_next);
    s.avail_in = in_left;
    s.next_out = reinterpret_cast<uint8_t *>(out);
    s.avail_out = n;
    const lzma_ret r = lzma_code(&s, input_ended && !in_left ? LZMA_FINISH : LZMA_RUN);
    written = n - s.avail_out;
    in_next += in_left - s.avail_in;
    in_left = s.avail_in;
    if (r == LZMA_STREAM_END)
      return stream_end;
    if (r == LZMA_OK)
      return progress;
    if (r == LZMA_BUF_ERROR)
      return stuck;
    fail(r == LZMA_FORMAT_ERROR ? "not xz data"
         : r == LZMA_MEM_ERROR  ? "out of memory"
                                : "corrupt data");
    return failed;
  }
  // One call of the decoder takes all concatenated streams.
  bool restart_stream() override { return false; }
};

class ZstdReader : public Decompressor {
  ZSTD_DCtx *context = ZSTD_createDCtx();
  bool frame_open = false; // a frame begun and not finished

public:
  ZstdReader(ByteReader &lower, InputError &error) : Decompressor(lower, error, "zstd") {
    if (!context)
      fail("cannot set up libzstd");
  }
  ~ZstdReader() override { ZSTD_freeDCtx(context); }
  Result step(char *out, size_t n, size_t &written) override {
    ZSTD_inBuffer in{in_next, in_left, 0};
    ZSTD_outBuffer o{out, n, 0};
    const size_t r = ZSTD_decompressStream(context, &o, &in);
    written = o.pos;
    in_next += in.pos;
    in_left -= in.pos;
    if (ZSTD_isError(r)) {
      fail(ZSTD_getErrorName(r));
      return failed;
    }
    if (r == 0) {
      frame_open = false;
      // Frames follow each other without a reset; between them the
      // decoder only ends at the end of the input.
      if (!in_left && !refill())
        return stream_end;
      return progress;
    }
    frame_open = true;
    return written || in.pos ? progress : stuck;
  }
  bool restart_stream() override { return true; }
};

/*------------------------------------------------------------------------*/
// DepQBF's binary QRP, turned into the QRP text it stands for: the header
// "p bqrp V C" and a NUL byte; each quantifier block as a 0 byte, the letter
// 'a' or 'e', its variables and a 0; each step as its id, its literals (2v
// for v, 2v + 1 for -v) and a 0, its parent ids and a 0; a 0 where the next
// id would be; then the result line as text ("r UNSAT" or "r SAT" and a
// newline). Numbers are unsigned LEB128: seven bits a byte, the low ones
// first, the high bit set on every byte but the last. The text is the one
// DepQBF writes for the same run with --trace=qrp: "p qrp V C", then lines
// of numbers separated by one blank.

class BinaryQrpText : public ByteReader {
  static constexpr size_t block = size_t(1) << 18;
  ByteReader &lower;
  InputError &error;
  std::unique_ptr<char[]> input{new char[block]};
  size_t in_pos = 0, in_end = 0;
  std::vector<char> line; // the text of the line being handed out
  size_t line_pos = 0;
  enum class State { header, prefix, steps, tail, done } state = State::header;

  bool fail(const char *what) {
    error.report(std::string("ERROR: binary QRP trace: ") + what);
    state = State::done;
    return false;
  }
  bool more_input() {
    in_pos = 0;
    in_end = lower.read(input.get(), block);
    return in_end > 0;
  }
  // The next byte, or -1 at the end of the input.
  int next_byte() {
    if (in_pos == in_end && !more_input())
      return -1;
    return static_cast<unsigned char>(input[in_pos++]);
  }
  bool number(uint32_t &value) {
    uint32_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
      const int b = next_byte();
      if (b < 0)
        return fail("unexpected end of the trace");
      if (shift == 28 && (b & 0xf0))
        return fail("number beyond 32 bits");
      v |= static_cast<uint32_t>(b & 0x7f) << shift;
      if (!(b & 0x80))
        break;
    }
    value = v;
    return true;
  }
  void append(const char *s, size_t n) { line.insert(line.end(), s, s + n); }
  // The number in decimal, after a blank unless it opens the line.
  void append_number(int64_t v) {
    char text[24];
    char *e = text;
    if (!line.empty())
      *e++ = ' ';
    if (v > INT_MAX) { // ids beyond the int range, digits by hand
      char digits[24];
      size_t k = 0;
      for (uint64_t u = static_cast<uint64_t>(v); u; u /= 10)
        digits[k++] = static_cast<char>('0' + u % 10);
      while (k)
        *e++ = digits[--k];
    } else {
      e = format_int(e, static_cast<int>(v));
    }
    append(text, static_cast<size_t>(e - text));
  }
  // The numbers up to the closing 0, as literals or as plain numbers.
  bool number_list(bool literals) {
    for (;;) {
      uint32_t u = 0;
      if (!number(u))
        return false;
      if (u == 0)
        break;
      if (!literals) {
        append_number(u);
        continue;
      }
      if (u == 1)
        return fail("literal of variable 0");
      append_number(u & 1 ? -static_cast<int64_t>(u >> 1) : static_cast<int64_t>(u >> 1));
    }
    append(" 0", 2);
    return true;
  }

  bool header_line() {
    std::string text;
    for (;;) {
      const int b = next_byte();
      if (b < 0)
        return fail("no NUL byte after the header");
      if (b == 0)
        break;
      if (b == '\n' || text.size() > 256)
        return fail("malformed header");
      text.push_back(static_cast<char>(b));
    }
    // "p bqrp V C" reads as the QRP header "p qrp V C".
    append("p qrp", 5);
    append(text.data() + 6, text.size() - 6);
    return true;
  }
  bool prefix_line() {
    const int letter = next_byte();
    if (letter != 'a' && letter != 'e')
      return fail(letter < 0 ? "unexpected end of the trace"
                             : "quantifier block without 'a' or 'e'");
    line.push_back(static_cast<char>(letter));
    for (;;) {
      uint32_t v = 0;
      if (!number(v))
        return false;
      if (v == 0)
        break;
      if (v > INT_MAX)
        return fail("variable beyond the int range");
      append_number(v);
    }
    append(" 0", 2);
    return true;
  }
  // The next line of text into `line`; false at the end or after an error.
  bool next_line() {
    line.clear();
    line_pos = 0;
    switch (state) {
    case State::header:
      if (!header_line())
        return false;
      state = State::prefix;
      break;
    case State::prefix: {
      const int b = next_byte();
      if (b < 0)
        return fail("unexpected end of the trace");
      if (b == 0) {
        if (!prefix_line())
          return false;
        break;
      }
      in_pos--; // the first byte of the first step
      state = State::steps;
      return next_line();
    }
    case State::steps: {
      uint32_t id = 0;
      if (!number(id))
        return false;
      if (id == 0) {
        state = State::tail;
        return next_line();
      }
      append_number(id);
      if (!number_list(true) || !number_list(false))
        return false;
      break;
    }
    case State::tail:
      // The result line and whatever follows it, as they stand.
      if (in_pos == in_end && !more_input()) {
        state = State::done;
        return false;
      }
      append(input.get() + in_pos, in_end - in_pos);
      in_pos = in_end;
      return true;
    case State::done:
      return false;
    }
    line.push_back('\n');
    return true;
  }

public:
  BinaryQrpText(ByteReader &lower, InputError &error) : lower(lower), error(error) {}
  size_t read(char *out, size_t n) override {
    size_t produced = 0;
    while (produced < n) {
      if (line_pos == line.size() && !next_line())
        break;
      const size_t k = std::min(n - produced, line.size() - line_pos);
      std::memcpy(out + produced, line.data() + line_pos, k);
      line_pos += k;
      produced += k;
    }
    return produced;
  }
};

// Runs the readers below in a thread of its own, a few blocks ahead of the
// reads, so that decompressing (and decoding binary QRP) overlaps the
// parsing of the text made before: a pass then takes about as long as the
// slower of the two instead of their sum. The blocks form a ring; the
// thread fills only blocks the reader has given back.
class ReadAhead : public ByteReader {
  static uint64_t thread_nanoseconds() {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u +
           static_cast<uint64_t>(t.tv_nsec);
  }

  static constexpr size_t blocks = 4;
  static constexpr size_t block = size_t(1) << 20;
  std::unique_ptr<ByteReader> lower;
  DecodingSpeed &speed;
  std::unique_ptr<char[]> storage{new char[blocks * block]};
  size_t sizes[blocks] = {};
  size_t first = 0, ready = 0; // the first block with bytes, blocks with bytes
  size_t offset = 0;           // bytes of the first block handed out
  bool ended = false, stopping = false;
  std::mutex lock;
  std::condition_variable filled, emptied;
  std::thread worker; // last: started when everything above is in place

  void run() {
    for (;;) {
      size_t slot;
      {
        std::unique_lock<std::mutex> hold(lock);
        emptied.wait(hold, [this] { return ready < blocks || stopping; });
        if (stopping)
          return;
        slot = (first + ready) % blocks;
      }
      const uint64_t start = thread_nanoseconds();
      const size_t got = lower->read(storage.get() + slot * block, block);
      speed.nanoseconds += thread_nanoseconds() - start;
      speed.bytes += got;
      {
        std::lock_guard<std::mutex> hold(lock);
        if (got) {
          sizes[slot] = got;
          ready++;
        } else {
          ended = true;
        }
      }
      filled.notify_one();
      if (!got)
        return;
    }
  }

public:
  // Where no thread can be started (its stack does not fit under a memory
  // limit, too many threads), the reads decompress in the caller's thread.
  ReadAhead(std::unique_ptr<ByteReader> readers, DecodingSpeed &speed)
      : lower(std::move(readers)), speed(speed) {
    try {
      worker = std::thread(&ReadAhead::run, this);
    } catch (const std::system_error &) {
    }
  }
  ~ReadAhead() override {
    if (!worker.joinable())
      return;
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    emptied.notify_one();
    worker.join();
  }
  // What the ready blocks hold, up to n bytes; waits only for the first.
  size_t read(char *out, size_t n) override {
    if (!worker.joinable())
      return lower->read(out, n);
    std::unique_lock<std::mutex> hold(lock);
    filled.wait(hold, [this] { return ready > 0 || ended; });
    size_t done = 0;
    while (done < n && ready > 0) {
      const size_t k = std::min(n - done, sizes[first] - offset);
      const char *from = storage.get() + first * block + offset;
      hold.unlock(); // the thread does not touch a block with bytes
      std::memcpy(out + done, from, k);
      hold.lock();
      done += k;
      offset += k;
      if (offset == sizes[first]) {
        offset = 0;
        first = (first + 1) % blocks;
        ready--;
        emptied.notify_one();
      }
    }
    return done;
  }
};

// A temporary file in $TMPDIR (default /tmp), unlinked at once; -1 with
// `why` set when it cannot be made.
int make_temporary_copy(std::string &why) {
  const char *dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kelvorn-input-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    why = "unable to create a temporary copy of the input in " +
          pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno);
    return -1;
  }
  unlink(name.data());
  return fd;
}

// Decompressions slower than the translation of the text they give: read
// twice, they would cost more than the bound of one decompression plus the
// plain run. gzip and zstd decompress faster than the translation reads and
// overlap it in the read-ahead thread. bzip2, even by blocks in parallel,
// costs less as one decompression and the copy than as two.
bool slow_to_decompress(Compression c) {
  return c == Compression::bzip2 || c == Compression::xz;
}

} // namespace

std::unique_ptr<ByteReader> replay_reader(ByteReader &lower, std::string head) {
  return std::unique_ptr<ByteReader>(new Replay(lower, std::move(head)));
}

std::unique_ptr<ByteReader> sequential_bzip2_reader(ByteReader &lower,
                                                    InputError &error) {
  return std::unique_ptr<ByteReader>(new Bzip2Reader(lower, error));
}

/*------------------------------------------------------------------------*/

CopyingReader::CopyingReader(ByteReader &lower, InputError &error, bool required)
    : lower(lower), error(error), required(required) {
  std::string why;
  fd = make_temporary_copy(why);
  if (fd < 0)
    drop(why);
}

CopyingReader::~CopyingReader() {
  if (fd >= 0)
    close(fd);
}

void CopyingReader::drop(const std::string &why) {
  if (fd >= 0)
    close(fd);
  fd = -1;
  if (required)
    error.report("ERROR: " + why);
  else if (why_lost.empty())
    why_lost = why;
}

size_t CopyingReader::read(char *out, size_t n) {
  const size_t got = lower.read(out, n);
  const char *data = out;
  size_t left = got;
  while (left && fd >= 0) {
    const ssize_t w = write(fd, data, left);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0) {
      drop(std::string("unable to write the temporary copy of the input: ") +
           std::strerror(w < 0 ? errno : ENOSPC));
      return required ? 0 : got;
    }
    data += w;
    left -= static_cast<size_t>(w);
  }
  return got;
}

void CopyingReader::abandon() {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

int CopyingReader::finish() {
  static constexpr size_t block = size_t(1) << 20;
  std::unique_ptr<char[]> buffer(new char[block]);
  while (fd >= 0 && error.empty() && read(buffer.get(), block))
    ;
  if (fd < 0 || !error.empty())
    return -1;
  if (lseek(fd, 0, SEEK_SET) != 0) {
    drop(std::string("unable to read the temporary copy of the input: ") +
         std::strerror(errno));
    return -1;
  }
  const int copy = fd;
  fd = -1;
  return copy;
}

/*------------------------------------------------------------------------*/

FileBytes::~FileBytes() {
  if (owns_fd && fd >= 0)
    close(fd);
}

bool FileBytes::open(const std::string &path) {
  if (path == "-") {
    fd = STDIN_FILENO;
    owns_fd = false;
  } else {
    fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      error.report("ERROR: unable to open " + path + ": " + std::strerror(errno));
      return false;
    }
    owns_fd = true;
  }
  struct stat st;
  seekable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (seekable) {
    start = lseek(fd, 0, SEEK_CUR);
    if (start < 0)
      start = 0;
  }
  return true;
}

size_t FileBytes::read(char *out, size_t n) {
  if (fd < 0 || !error.empty())
    return 0;
  for (;;) {
    const ssize_t got = ::read(fd, out, n);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      error.report(std::string("ERROR: unable to read the input: ") +
                   std::strerror(errno));
      return 0;
    }
    consumed += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
  }
}

bool FileBytes::restart() {
  if (fd < 0 || !error.empty())
    return false;
  assert(seekable);
  consumed = 0;
  if (lseek(fd, start, SEEK_SET) != start) {
    error.report(std::string("ERROR: unable to read the input again: ") +
                 std::strerror(errno));
    return false;
  }
  return true;
}

void FileBytes::read_instead(int copy) {
  if (owns_fd && fd >= 0)
    close(fd);
  fd = copy;
  owns_fd = true;
  seekable = true;
  start = 0;
  consumed = 0;
}

/*------------------------------------------------------------------------*/

InputBuffer::InputBuffer() : area(new char[history + chunk]), file(error_text) {
  setg(area.get(), area.get(), area.get());
}

InputBuffer::~InputBuffer() = default;

bool InputBuffer::open(const std::string &path, bool read_twice) {
  if (!file.open(path))
    return false;
  if (!file.can_seek()) {
    pipe_copy.reset(new CopyingReader(file, error_text, true));
    if (!pipe_copy->good())
      return false;
  }
  read_again = read_twice;
  return build_chain();
}

// The chain from the first byte: the file, its decompressor (by the first
// bytes), the binary QRP decoder (by the first decoded bytes).
bool InputBuffer::build_chain() {
  decoded_copy.reset();
  text.reset();
  decoder.reset();
  ByteReader &source = pipe_copy ? static_cast<ByteReader &>(*pipe_copy) : file;
  std::string head = read_head(source, 6);
  compression =
      compression_of(reinterpret_cast<const unsigned char *>(head.data()), head.size());
  std::unique_ptr<ByteReader> raw(new Replay(source, std::move(head)));
  ByteReader &from = *raw;
  switch (compression) {
  case Compression::gzip:
    decoder.reset(new GzipReader(from, error_text));
    break;
  case Compression::bzip2:
    if (const unsigned threads = bzip2_block_threads())
      decoder = parallel_bzip2_reader(from, error_text, threads);
    if (!decoder)
      decoder = sequential_bzip2_reader(from, error_text);
    break;
  case Compression::xz:
    decoder.reset(new XzReader(from, error_text));
    break;
  case Compression::zstd:
    decoder.reset(new ZstdReader(from, error_text));
    break;
  case Compression::none:
    decoder = std::move(raw);
    break;
  }
  // The decompressor reads through the replay, which must live as long.
  struct Owning : ByteReader {
    std::unique_ptr<ByteReader> below, top;
    size_t read(char *out, size_t n) override { return top->read(out, n); }
  };
  if (raw) {
    std::unique_ptr<Owning> both(new Owning);
    both->below = std::move(raw);
    both->top = std::move(decoder);
    decoder = std::move(both);
  }
  std::string decoded = read_head(*decoder, binary_qrp_magic_size);
  binary_qrp = starts_binary_qrp(decoded.data(), decoded.size());
  std::unique_ptr<ByteReader> replayed(new Replay(*decoder, std::move(decoded)));
  if (binary_qrp) {
    struct Decoded : ByteReader {
      std::unique_ptr<ByteReader> below;
      BinaryQrpText qrp;
      Decoded(std::unique_ptr<ByteReader> b, InputError &error)
          : below(std::move(b)), qrp(*below, error) {}
      size_t read(char *out, size_t n) override { return qrp.read(out, n); }
    };
    text.reset(new Decoded(std::move(replayed), error_text));
  } else {
    text = std::move(replayed);
  }
  // Plain bytes from a pipe take no work worth a thread.
  if (compression != Compression::none || binary_qrp)
    text.reset(new ReadAhead(std::move(text), speed));
  // The text of a slow decompression is copied as it is read, by the
  // reading thread, which waits for the read-ahead thread anyway. Only the
  // first reading copies: one that starts again without the copy has lost
  // it.
  if (read_again && slow_to_decompress(compression)) {
    read_again = false;
    decoded_copy.reset(new CopyingReader(*text, error_text, false));
    if (!decoded_copy->good()) {
      copy_lost = decoded_copy->lost();
      decoded_copy.reset();
    }
  }
  return error_text.empty();
}

// The copy pays where decompressing again would slow the second pass down.
// A decompression that makes more than a gigabyte of text per second (xz
// of very repetitive text does) outruns the translation, which reads some
// 300 MB to 1 GB per second: decompressed again in the read-ahead thread it
// costs no time, while writing and reading back the copy does. It is judged
// once the first 64 MB are made; a slower one keeps its copy. bzip2 always
// keeps it: libbz2 makes some 100 MB of text per second of a processor's
// time, and the read-ahead thread's own time says nothing of it when the
// blocks are decoded in other threads, which it only waits for.
void InputBuffer::judge_copy() {
  static constexpr uint64_t judged_after = uint64_t(64) << 20;
  if (compression == Compression::bzip2) {
    copy_judged = true;
    return;
  }
  const uint64_t bytes = speed.bytes, nanoseconds = speed.nanoseconds;
  if (bytes < judged_after)
    return;
  copy_judged = true;
  if (bytes > nanoseconds) // more than a byte per nanosecond
    decoded_copy->abandon();
}

// Back to the first byte: the decompressed copy if there is one, else the
// copy of a pipe, else the file itself.
bool InputBuffer::start_again() {
  if (decoded_copy) {
    const int copy = decoded_copy->finish();
    copy_lost = decoded_copy->lost();
    decoded_copy.reset();
    // The read-ahead thread stops before the readers below it go.
    text.reset();
    decoder.reset();
    if (copy >= 0) {
      pipe_copy.reset();
      file.read_instead(copy);
      from_copy = true;
      return error_text.empty();
    }
    if (!error_text.empty())
      return false;
  }
  text.reset();
  decoder.reset();
  if (pipe_copy) {
    const int copy = pipe_copy->finish();
    pipe_copy.reset();
    if (copy < 0)
      return false;
    file.read_instead(copy);
    from_copy = true;
    return true;
  }
  return file.restart();
}

InputBuffer::int_type InputBuffer::underflow() {
  if (gptr() < egptr())
    return traits_type::to_int_type(*gptr());
  // Keeps the last `history` bytes in front of the new ones.
  const size_t held = static_cast<size_t>(egptr() - eback());
  const size_t keep = std::min(held, history);
  if (keep && held != keep)
    std::memmove(area.get(), egptr() - keep, keep);
  base += static_cast<std::streamoff>(held - keep);
  const size_t got = top().read(area.get() + keep, chunk);
  if (decoded_copy && !copy_judged)
    judge_copy();
  setg(area.get(), area.get() + keep, area.get() + keep + got);
  if (!got)
    return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

std::streamsize InputBuffer::xsgetn(char *s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof()))
      break;
    const std::streamsize k = std::min<std::streamsize>(n - done, egptr() - gptr());
    std::memcpy(s + done, gptr(), static_cast<size_t>(k));
    gbump(static_cast<int>(k));
    done += k;
  }
  return done;
}

bool InputBuffer::seek_to(std::streamoff target) {
  if (target < 0)
    return false;
  if (target < base) {
    if (!start_again() || !build_chain())
      return false;
    base = 0;
    setg(area.get(), area.get(), area.get());
  }
  // Forward, within what is held or by reading on.
  for (;;) {
    const std::streamoff end = base + (egptr() - eback());
    if (target <= end) {
      setg(eback(), eback() + (target - base), egptr());
      return true;
    }
    setg(eback(), egptr(), egptr());
    if (traits_type::eq_int_type(underflow(), traits_type::eof()))
      return false;
  }
}

InputBuffer::pos_type InputBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                           std::ios_base::openmode which) {
  if (!(which & std::ios_base::in))
    return pos_type(off_type(-1));
  const std::streamoff here = base + (gptr() - eback());
  std::streamoff target;
  if (dir == std::ios_base::cur)
    target = here + off;
  else if (dir == std::ios_base::beg)
    target = off;
  else
    return pos_type(off_type(-1));
  if (target == here)
    return pos_type(here);
  return seek_to(target) ? pos_type(target) : pos_type(off_type(-1));
}

InputBuffer::pos_type InputBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

/*------------------------------------------------------------------------*/

bool Input::open(const std::string &path, bool read_again) {
  if (is_regular_input(path)) {
    // A plain file that is not binary QRP takes the fast road.
    char head[8];
    size_t n = 0;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      const ssize_t got = pread(fd, head, sizeof head, 0);
      n = got > 0 ? static_cast<size_t>(got) : 0;
      close(fd);
    }
    if (compression_of(reinterpret_cast<unsigned char *>(head), n) == Compression::none &&
        !starts_binary_qrp(head, n)) {
      plain.open(path, std::ios::binary);
      if (!plain) {
        open_error = "ERROR: unable to open " + path;
        return false;
      }
      struct stat st;
      if (stat(path.c_str(), &st) == 0)
        plain_size = static_cast<uint64_t>(st.st_size);
      return true;
    }
  }
  buffer.reset(new InputBuffer);
  decoded.reset(new std::istream(buffer.get()));
  return buffer->open(path, read_again);
}

bool is_regular_input(const std::string &path) {
  struct stat st;
  return path != "-" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t Input::bytes_read() {
  if (buffer)
    return buffer->file_bytes_read();
  const std::streamoff at = plain.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

uint64_t Input::size() const {
  struct stat st;
  if (buffer)
    return fstat(buffer->descriptor(), &st) == 0 && S_ISREG(st.st_mode)
               ? static_cast<uint64_t>(st.st_size)
               : 0;
  return plain_size;
}
