// The parallel bzip2 decompressor of bzip2_blocks.h: the scan for block
// starts, the one-block streams, the threads that decode them, and the
// reader that hands out their text in order.
#include "bzip2_blocks.h"

#include <algorithm>
#include <bzlib.h>
#include <cassert>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr uint64_t block_magic = 0x314159265359ull;
constexpr uint64_t end_magic = 0x177245385090ull;
constexpr uint64_t magic_mask = (uint64_t(1) << 48) - 1;

std::string bzip2_error(const char *what) {
  return std::string("ERROR: bzip2 input: ") + what;
}

// For each pair of bytes, the magics that can have them as their first two
// whole bytes: bit 8k + r for magic k (0 block, 1 end) starting r bits
// into the byte before them (r = 0: at the first of them).
struct MagicTable {
  uint16_t starts[65536] = {};
  MagicTable() {
    const uint64_t magics[2] = {block_magic, end_magic};
    for (unsigned k = 0; k < 2; k++)
      for (unsigned r = 0; r < 8; r++) {
        const uint64_t word = magics[k] << (16 - r); // from bit r of byte 0
        const unsigned first = r ? 1 : 0;
        const unsigned key = static_cast<unsigned>((word >> (48 - 8 * first)) & 0xffff);
        starts[key] |= static_cast<uint16_t>(1u << (8 * k + r));
      }
  }
};
const MagicTable magic_table;

// Memory of the decoding threads straight from the system (mmap), never
// from malloc: a thread that mallocs gets an arena of its own, whose
// reserved 64 MB of address space each would count against a memory limit
// (ulimit -v) many times what the blocks need.
void *map_bytes(size_t n) {
  void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// libbz2's allocations (at most four a stream), kept for the next stream of
// the same thread: a one-block stream would otherwise map and touch its
// megabytes anew.
class Arena {
  struct Piece {
    size_t size = 0;
    void *at = nullptr;
    bool used = false;
  } pieces[4];

public:
  Arena() = default;
  Arena(const Arena &) = delete;
  Arena &operator=(const Arena &) = delete;
  ~Arena() {
    for (Piece &p : pieces)
      if (p.at)
        munmap(p.at, p.size);
  }
  static void *allocate(void *opaque, int items, int size) {
    Arena &a = *static_cast<Arena *>(opaque);
    const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
    for (Piece &p : a.pieces)
      if (p.at && !p.used && p.size == bytes) {
        p.used = true;
        return p.at;
      }
    for (Piece &p : a.pieces)
      if (!p.used) { // empty, or spare of another size
        if (p.at)
          munmap(p.at, p.size);
        p.at = map_bytes(bytes);
        p.size = p.at ? bytes : 0;
        p.used = p.at != nullptr;
        return p.at;
      }
    return nullptr;
  }
  static void release(void *opaque, void *at) {
    for (Piece &p : static_cast<Arena *>(opaque)->pieces)
      if (p.at == at)
        p.used = false;
  }
};

// The text of a block, in mapped memory (see map_bytes).
class Text {
  char *bytes = nullptr;
  size_t capacity = 0;

public:
  size_t size = 0;
  Text() = default;
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  Text(Text &&o) noexcept : bytes(o.bytes), capacity(o.capacity), size(o.size) {
    o.bytes = nullptr;
    o.capacity = o.size = 0;
  }
  Text &operator=(Text &&o) noexcept {
    std::swap(bytes, o.bytes);
    std::swap(capacity, o.capacity);
    std::swap(size, o.size);
    return *this;
  }
  ~Text() {
    if (bytes)
      munmap(bytes, capacity);
  }
  char *data() { return bytes; }
  size_t room() const { return capacity - size; }
  // Room for at least n more bytes; false without memory.
  bool reserve(size_t n) {
    if (room() >= n)
      return true;
    const size_t want = std::max(capacity * 2, size + n);
    void *p = bytes ? mremap(bytes, capacity, want, MREMAP_MAYMOVE) : map_bytes(want);
    if (p == MAP_FAILED || !p)
      return false;
    bytes = static_cast<char *>(p);
    capacity = want;
    return true;
  }
};

enum class Outcome { ok, corrupt, not_bzip2, short_input, no_memory };

// Decompresses the whole stream `in` into `out`, giving libbz2 room for at
// most `call` bytes a call. ok only when the stream ends exactly with `in`;
// `consumed`: the bytes libbz2 took.
//
// A block that libbz2 finds corrupt while it writes its text loses the
// text of that call (libbz2 returns before it counts it): how much text
// comes before the error depends on the room of the calls, for the plain
// decompressor (its reader's reads) as here.
Outcome decode(const std::string &in, Text &out, size_t &consumed, Arena &arena,
               size_t call = UINT_MAX) {
  bz_stream s{};
  s.bzalloc = Arena::allocate;
  s.bzfree = Arena::release;
  s.opaque = &arena;
  out.size = 0;
  consumed = 0;
  const int init = BZ2_bzDecompressInit(&s, 0, 0);
  if (init != BZ_OK)
    return init == BZ_MEM_ERROR ? Outcome::no_memory : Outcome::corrupt;
  s.next_in = const_cast<char *>(in.data());
  s.avail_in = static_cast<unsigned>(in.size());
  Outcome result;
  for (;;) {
    // A megabyte first (a block of text at level 9 unpacks to some 900 kB),
    // then twice as much whenever less than 64 kB are left.
    if (!out.reserve(out.size ? size_t(1) << 16 : size_t(1) << 20)) {
      result = Outcome::no_memory;
      break;
    }
    const unsigned room = static_cast<unsigned>(std::min(out.room(), call));
    const unsigned input_before = s.avail_in;
    s.next_out = out.data() + out.size;
    s.avail_out = room;
    const int r = BZ2_bzDecompress(&s);
    out.size += room - s.avail_out;
    if (r == BZ_STREAM_END) {
      result = s.avail_in == 0 ? Outcome::ok : Outcome::corrupt;
      break;
    }
    if (r != BZ_OK) {
      result = r == BZ_DATA_ERROR_MAGIC ? Outcome::not_bzip2
               : r == BZ_MEM_ERROR      ? Outcome::no_memory
                                        : Outcome::corrupt;
      break;
    }
    if (s.avail_out == room && s.avail_in == input_before) {
      result = Outcome::short_input;
      break;
    }
  }
  consumed = in.size() - s.avail_in;
  BZ2_bzDecompressEnd(&s);
  return result;
}

/*------------------------------------------------------------------------*/
// The threads that decode one-block streams, in the order given.

struct Job {
  std::string stream;
  Text text;
  Outcome outcome = Outcome::corrupt;
  size_t consumed = 0;
  bool done = false;
};

class Decoders {
  std::mutex lock;
  std::condition_variable work, finished;
  // The jobs not yet begun, as a ring made once: the threads neither
  // allocate nor free (see map_bytes; a thread's first free sets up its
  // malloc cache, and with it an arena).
  std::vector<Job *> ring;
  size_t first = 0, waiting = 0;
  size_t busy = 0; // jobs being decoded
  bool stopping = false;
  std::vector<pthread_t> threads;

  static void *start_run(void *self) {
    static_cast<Decoders *>(self)->run();
    return nullptr;
  }
  void run() {
    Arena arena;
    for (;;) {
      Job *job;
      {
        std::unique_lock<std::mutex> hold(lock);
        work.wait(hold, [this] { return stopping || waiting > 0; });
        if (stopping)
          return;
        job = ring[first];
        first = (first + 1) % ring.size();
        waiting--;
        busy++;
      }
      job->outcome = decode(job->stream, job->text, job->consumed, arena);
      {
        std::lock_guard<std::mutex> hold(lock);
        job->done = true;
        busy--;
      }
      finished.notify_all();
    }
  }

public:
  // Starts up to n threads, with small stacks (libbz2 keeps its state in
  // its allocations), for at most `most` jobs waiting; how many could be
  // started.
  size_t start(unsigned n, size_t most) {
    ring.assign(most, nullptr);
    threads.reserve(n);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
      return 0;
    pthread_attr_setstacksize(&attributes, size_t(256) << 10);
    for (unsigned i = 0; i < n; i++) {
      pthread_t t;
      if (pthread_create(&t, &attributes, start_run, this) != 0)
        break;
      threads.push_back(t);
    }
    pthread_attr_destroy(&attributes);
    return threads.size();
  }
  ~Decoders() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    work.notify_all();
    for (pthread_t t : threads)
      pthread_join(t, nullptr);
  }
  // The job must outlive its decoding: see drop_waiting.
  void submit(Job *job) {
    {
      std::lock_guard<std::mutex> hold(lock);
      assert(waiting < ring.size());
      ring[(first + waiting) % ring.size()] = job;
      waiting++;
    }
    work.notify_one();
  }
  void wait(const Job &job) {
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [&job] { return job.done; });
  }
  // Forgets the jobs not yet begun and waits for those being decoded:
  // then every job may go.
  void drop_waiting() {
    std::unique_lock<std::mutex> hold(lock);
    waiting = 0;
    finished.wait(hold, [this] { return busy == 0; });
  }
};

/*------------------------------------------------------------------------*/

// The compressed input as far as it is needed: from the start of the oldest
// block not yet handed out to what has been read, addressed by absolute bit
// offsets, most significant bit of each byte first.
class BitWindow {
  ByteReader &lower;
  std::string bytes;  // followed by 8 zero bytes
  uint64_t first = 0; // absolute offset of bytes[0]
  size_t size = 0;    // bytes held
  bool ended = false;

public:
  explicit BitWindow(ByteReader &lower) : lower(lower), bytes(8, '\0') {}
  uint64_t end_bit() const { return 8 * (first + size); }
  uint64_t end_byte() const { return first + size; }
  bool input_ended() const { return ended; }
  // Reads more, dropping the bytes before absolute byte `keep`; false at
  // the end of the input.
  bool more(uint64_t keep) {
    if (ended)
      return false;
    assert(keep >= first);
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(keep - first, size));
    if (drop > (size_t(1) << 20) && drop >= size / 2) {
      bytes.erase(0, drop);
      first += drop;
      size -= drop;
    }
    static constexpr size_t chunk = size_t(1) << 20;
    bytes.resize(size + chunk + 8);
    const size_t got = lower.read(&bytes[size], chunk);
    size += got;
    std::memset(&bytes[size], 0, 8);
    bytes.resize(size + 8);
    if (!got)
      ended = true;
    return got > 0;
  }
  // Holds bits up to `bit` (reading on); false if the input ends before.
  bool reach(uint64_t bit, uint64_t keep) {
    while (end_bit() < bit)
      if (!more(keep))
        return false;
    return true;
  }
  unsigned char byte(uint64_t at) const {
    return static_cast<unsigned char>(bytes[static_cast<size_t>(at - first)]);
  }
  // The n <= 56 bits from `bit` on (zeros beyond what is held).
  uint64_t bits(uint64_t bit, unsigned n) const {
    const size_t at = static_cast<size_t>(bit / 8 - first);
    uint64_t word = 0;
    for (unsigned i = 0; i < 8; i++)
      word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
    return (word >> (64 - bit % 8 - n)) & ((uint64_t(1) << n) - 1);
  }
  // The first magic at a bit offset in [from, to) lying wholly in what is
  // held, with its kind (true: the end magic); false if none.
  bool find(uint64_t from, uint64_t to, uint64_t &at, bool &is_end) const {
    if (from < 8 * first)
      from = 8 * first;
    const uint64_t last = std::min(to, end_bit() < 48 ? 0 : end_bit() - 47); // exclusive
    if (from >= last)
      return false;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t begin = static_cast<size_t>(from / 8 - first);
    // A magic from bit r of byte j has its first whole byte at j + (r > 0).
    const size_t stop = std::min(size, static_cast<size_t>(last / 8 - first) + 2);
    for (size_t f = begin; f < stop; f++) {
      const unsigned mask = magic_table.starts[b[f] << 8 | b[f + 1]];
      if (!mask)
        continue;
      uint64_t best = UINT64_MAX;
      bool best_end = false;
      for (unsigned m = mask; m; m &= m - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(m));
        const unsigned r = k & 7;
        if (r && f == 0)
          continue;
        const uint64_t bit = 8 * (first + f - (r ? 1 : 0)) + r;
        if (bit < from || bit >= last)
          continue;
        const uint64_t want = k >= 8 ? end_magic : block_magic;
        if (bits(bit, 48) == want && bit < best) {
          best = bit;
          best_end = k >= 8;
        }
      }
      if (best != UINT64_MAX) {
        at = best;
        is_end = best_end;
        return true;
      }
    }
    return false;
  }
  // Appends the bits [from, to) to `out`, from a byte boundary on.
  void copy(uint64_t from, uint64_t to, std::string &out) const {
    const size_t start = out.size();
    const uint64_t n = to - from;
    const size_t whole = static_cast<size_t>((n + 7) / 8);
    out.resize(start + whole);
    const unsigned shift = from % 8;
    const unsigned char *b =
        reinterpret_cast<const unsigned char *>(bytes.data()) + (from / 8 - first);
    unsigned char *o = reinterpret_cast<unsigned char *>(&out[start]);
    if (!shift)
      std::memcpy(o, b, whole);
    else
      for (size_t i = 0; i < whole; i++)
        o[i] = static_cast<unsigned char>(b[i] << shift | b[i + 1] >> (8 - shift));
    if (n % 8)
      o[whole - 1] &= static_cast<unsigned char>(0xff << (8 - n % 8));
  }
  // The bytes from absolute byte `from` up to byte `to`, or to the end of
  // what is held if that comes first.
  std::string held(uint64_t from, uint64_t to) const {
    return bytes.substr(static_cast<size_t>(from - first),
                        static_cast<size_t>(std::min(to, end_byte()) - from));
  }
  std::string tail(uint64_t from) const { return held(from, end_byte()); }
};

// Appends the n low bits of v to a stream of `bits` bits held in `out`.
void put_bits(std::string &out, uint64_t &bits, uint64_t v, unsigned n) {
  for (unsigned i = n; i-- > 0;) {
    if (bits % 8 == 0)
      out.push_back('\0');
    if (v >> i & 1)
      out.back() = static_cast<char>(out.back() | (0x80 >> (bits % 8)));
    bits++;
  }
}

// Small blocks of every length modulo 8 bits, to put in front of a block
// in a stream of its own so that the block keeps its alignment to bytes:
// its last bits then end where the input's last byte ends, as in the
// input itself.
struct Spacer {
  std::string bits; // whole bytes; the last one holds `length % 8` bits
  uint64_t length = 0;
  size_t text = 0; // bytes it decompresses to
};
const Spacer &spacer(unsigned residue) {
  static const std::vector<Spacer> spacers = [] {
    std::vector<Spacer> found(8);
    std::vector<bool> have(8, false);
    have[0] = true; // none needed
    for (size_t n = 1;
         std::find(have.begin(), have.end(), false) != have.end() && n < 4096; n++) {
      std::string text;
      for (size_t i = 0; i < n; i++)
        text.push_back(static_cast<char>('a' + i * 7 % 26));
      std::string packed(text.size() + 700, '\0');
      unsigned size = static_cast<unsigned>(packed.size());
      if (BZ2_bzBuffToBuffCompress(&packed[0], &size, &text[0],
                                   static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK)
        break;
      packed.resize(size);
      // The stream: header, one block, end magic, CRC, padding.
      for (unsigned pad = 0; pad < 8; pad++) {
        const uint64_t end = 8 * packed.size() - 80 - pad;
        uint64_t word = 0;
        for (unsigned i = 0; i < 8; i++)
          word = word << 8 | static_cast<unsigned char>(
                                 end / 8 + i < packed.size() ? packed[end / 8 + i] : 0);
        if (((word >> (16 - end % 8)) & magic_mask) != end_magic)
          continue;
        const uint64_t length = end - 32;
        if (!have[length % 8]) {
          have[length % 8] = true;
          Spacer &s = found[length % 8];
          s.length = length;
          s.text = n;
          s.bits = packed.substr(4, static_cast<size_t>((length + 7) / 8));
          if (length % 8)
            s.bits.back() = static_cast<char>(s.bits.back() & (0xff << (8 - length % 8)));
        }
        break;
      }
    }
    return found;
  }();
  return spacers[residue];
}

/*------------------------------------------------------------------------*/

class ParallelBzip2Reader : public ByteReader {
  // What is planned ahead, in the order of the input.
  struct Entry {
    enum Kind { block, stream_end, plain_from, failure } kind;
    uint64_t start = 0, end = 0; // bits of a block; byte of plain_from
    uint32_t crc = 0;            // of the block, or stored for the stream
    unsigned level = 0;
    const char *what = nullptr; // of a failure
    std::shared_ptr<Job> job;   // none: no end found for the block
  };

  ByteReader &lower;
  InputError &error;
  std::vector<uint64_t> seeded;
  BitWindow window;
  Decoders decoders;
  size_t ahead = 0; // entries planned at most
  std::deque<Entry> planned;
  // The planning: at the start of a stream (byte aligned) or at a magic.
  enum class At { stream_start, magic, stopped } at = At::stream_start;
  uint64_t cursor = 0;            // bit
  unsigned level = 0;             // of the stream planned
  uint64_t retrying = UINT64_MAX; // start of a block tried again
  uint32_t combined = 0;          // of the blocks handed out of this stream
  Text text;                      // being handed out
  size_t text_pos = 0;
  std::unique_ptr<ByteReader> tail; // the window's bytes, then the input's
  std::unique_ptr<ByteReader> plain;
  bool finished = false;
  Arena arena; // for blocks tried again in this thread

  // The largest bzip2 block of a level as encoders write it, compressed, in
  // bits: at most 20 bits per symbol, one symbol per byte, and its tables.
  // libbz2 reads longer ones (see try_again).
  static uint64_t longest_block(unsigned level) {
    return uint64_t(level) * 100000 * 20 + (uint64_t(1) << 19);
  }
  uint64_t keep_byte() const {
    uint64_t bit = std::min(retrying, cursor);
    for (const Entry &e : planned)
      if (e.kind == Entry::block) {
        bit = std::min(bit, e.start);
        break;
      }
    return bit / 8;
  }
  bool reach(uint64_t bit) { return window.reach(bit, keep_byte()); }
  // The first magic or seeded start in [from, to), reading on as needed.
  bool next_start(uint64_t from, uint64_t to, uint64_t &found, bool &is_end) {
    for (;;) {
      uint64_t at = 0;
      bool end = false;
      const bool hit = window.find(from, to, at, end);
      const uint64_t scanned =
          hit ? at : std::min(to, window.end_bit() < 48 ? 0 : window.end_bit() - 47);
      for (uint64_t s : seeded)
        if (s >= from && s < scanned && (!hit || s < at) && s + 48 <= window.end_bit()) {
          found = s;
          is_end = false;
          return true;
        }
      if (hit) {
        found = at;
        is_end = end;
        return true;
      }
      if (scanned >= to || !window.more(keep_byte()))
        return false;
      from = std::max(from, scanned);
    }
  }
  // A stream of the bits from `start` to the end of the byte holding bit
  // end - 1, as they lie, behind a header and a spacer block: libbz2 meets
  // them as it meets them in the input, up to the last byte. The text it
  // makes begins with the spacer's.
  std::string aligned(uint64_t start, uint64_t end, unsigned lvl, const Spacer &s) {
    assert(s.length % 8 == start % 8);
    std::string out = "BZh";
    out.push_back(static_cast<char>('0' + lvl));
    out += s.bits;
    const std::string rest = window.held(start / 8, (end + 7) / 8);
    size_t from = 0;
    if (start % 8) {
      const unsigned char low = static_cast<unsigned char>(0xff >> (start % 8));
      out.back() = static_cast<char>((out.back() & ~low) | (rest[0] & low));
      from = 1;
    }
    out.append(rest, from, std::string::npos);
    return out;
  }
  // The one-block stream of the bits [start, end) of a block, with an end
  // magic and the block's CRC behind it unless `bare`.
  std::string one_block(uint64_t start, uint64_t end, unsigned lvl, uint32_t crc,
                        bool bare) {
    std::string s = "BZh";
    s.push_back(static_cast<char>('0' + lvl));
    window.copy(start, end, s);
    if (!bare) {
      uint64_t bits = 8 * 4 + (end - start);
      put_bits(s, bits, end_magic, 48);
      put_bits(s, bits, crc, 32);
    }
    return s;
  }

  void plan() {
    while (at != At::stopped && planned.size() < ahead)
      plan_one();
  }
  void stop_with(Entry e) {
    planned.push_back(std::move(e));
    at = At::stopped;
  }
  void plan_one() {
    Entry e;
    if (at == At::stream_start) {
      const uint64_t q = cursor / 8;
      reach(cursor + 4 * 8 + 48);
      if (window.end_byte() == q && q > 0) { // the input ends between streams
        at = At::stopped;
        return;
      }
      const bool header = window.end_bit() >= cursor + 80 && window.byte(q) == 'B' &&
                          window.byte(q + 1) == 'Z' && window.byte(q + 2) == 'h' &&
                          window.byte(q + 3) >= '1' && window.byte(q + 3) <= '9';
      const uint64_t first = header ? window.bits(cursor + 32, 48) : 0;
      if (!header || (first != block_magic && first != end_magic)) {
        e.kind = Entry::plain_from;
        e.start = q;
        return stop_with(e);
      }
      level = window.byte(q + 3) - '0';
      cursor += 32;
      at = At::magic;
      return;
    }
    if (!reach(cursor + 80)) {
      e.kind = Entry::failure;
      e.what = "unexpected end of the compressed data";
      if (window.bits(cursor, 48) == block_magic) { // a block cut short
        e.kind = Entry::block;
        e.start = cursor;
        e.end = window.end_bit();
        e.level = level;
      }
      return stop_with(e);
    }
    e.crc = static_cast<uint32_t>(window.bits(cursor + 48, 32));
    if (window.bits(cursor, 48) == end_magic) {
      e.kind = Entry::stream_end;
      planned.push_back(e);
      cursor = (cursor + 80 + 7) / 8 * 8;
      at = At::stream_start;
      return;
    }
    e.kind = Entry::block;
    e.start = cursor;
    e.level = level;
    uint64_t next = 0;
    bool is_end = false;
    if (!next_start(cursor + 48, cursor + longest_block(level), next, is_end)) {
      e.end = std::min(window.end_bit(), cursor + longest_block(level));
      return stop_with(e); // no end: only the second try can tell why
    }
    e.end = next;
    e.job = std::make_shared<Job>();
    e.job->stream = one_block(e.start, e.end, level, e.crc, false);
    // Queued before it is handed to a thread: a push that runs out of
    // memory must not free a job that a thread decodes.
    planned.push_back(e);
    decoders.submit(planned.back().job.get());
    cursor = next;
  }

  // The block that starts at e.start did not decode up to the next start:
  // that start was a false one (a magic inside the data), or the block is
  // corrupt or cut. Tries the starts after it; failing all, decodes the
  // block as the plain decompressor would and reports its error.
  void try_again(const Entry &e) {
    decoders.drop_waiting();
    planned.clear();
    retrying = e.start;
    uint64_t limit = e.start + longest_block(e.level);
    uint64_t end = e.end;
    Text out;
    size_t consumed = e.job ? e.job->consumed : 0;
    bool decided = e.job && consumed <= 4 + (end - e.start) / 8;
    for (;;) {
      while (!decided) {
        uint64_t next = 0;
        bool is_end = false;
        if (!next_start(end + 1, limit, next, is_end))
          break;
        end = next;
        const Outcome o =
            decode(one_block(e.start, end, e.level, e.crc, false), out, consumed, arena);
        if (o == Outcome::no_memory)
          return fail("out of memory");
        if (o == Outcome::ok) {
          retrying = UINT64_MAX;
          deliver(std::move(out), e.crc);
          cursor = end;
          level = e.level;
          at = At::magic;
          return;
        }
        decided = consumed <= 4 + (end - e.start) / 8;
      }
      // Everything up to the limit, or to the end.
      reach(limit);
      const uint64_t stop = std::min(limit, window.end_bit());
      const Spacer &s = spacer(e.start % 8);
      // In calls of 64 kB: a block found corrupt while its text is written
      // loses at most that much of it (see decode).
      const Outcome o = decode(aligned(e.start, stop, e.level, s), out, consumed, arena,
                               size_t(1) << 16);
      // libbz2 took every bit up to the limit and asks for more: the block
      // is longer than any encoder makes one (the code lengths of its
      // tables may step up and down without end) and whole so far, as the
      // plain decompressor would read it. The limit doubles, and the
      // starts beyond the old one are tried.
      if (!decided && o == Outcome::short_input && stop == limit &&
          !(window.input_ended() && stop == window.end_bit())) {
        assert(end <= limit);
        end = limit - 1;
        limit = e.start + 2 * (limit - e.start);
        continue;
      }
      retrying = UINT64_MAX;
      text = std::move(out);
      text_pos = std::min(s.text, text.size);
      return fail(o == Outcome::no_memory   ? "out of memory"
                  : o == Outcome::not_bzip2 ? "not bzip2 data"
                  : o == Outcome::short_input && window.input_ended() &&
                          stop == window.end_bit()
                      ? "unexpected end of the compressed data"
                      : "corrupt data");
    }
  }
  void deliver(Text block_text, uint32_t crc) {
    text = std::move(block_text);
    text_pos = 0;
    combined = (combined << 1 | combined >> 31) ^ crc;
  }
  void fail(const char *what) {
    error.report(bzip2_error(what));
    decoders.drop_waiting(); // before the jobs go
    planned.clear();
    at = At::stopped;
    finished = true;
  }
  // The next text to hand out into `text`, or the plain decompressor;
  // false at the end.
  bool next_text() {
    while (!finished) {
      plan();
      if (planned.empty()) {
        finished = true;
        break;
      }
      Entry e = std::move(planned.front());
      planned.pop_front();
      switch (e.kind) {
      case Entry::block:
        if (e.job)
          decoders.wait(*e.job);
        if (e.job && e.job->outcome == Outcome::no_memory) {
          // Once more here, with the memory the other jobs gave back.
          decoders.drop_waiting();
          planned.clear();
          e.job->outcome = decode(e.job->stream, e.job->text, e.job->consumed, arena);
          if (e.job->outcome == Outcome::no_memory) {
            fail("out of memory");
            return false;
          }
          cursor = e.end;
          level = e.level;
          at = At::magic;
        }
        if (e.job && e.job->outcome == Outcome::ok) {
          deliver(std::move(e.job->text), e.crc);
          return true;
        }
        try_again(e);
        return true;
      case Entry::stream_end:
        if (e.crc != combined) {
          fail("corrupt data");
          return false;
        }
        combined = 0;
        break;
      case Entry::plain_from:
        // The rest as the plain decompressor reads it: its text and errors.
        tail = replay_reader(lower, window.tail(e.start));
        plain = sequential_bzip2_reader(*tail, error);
        planned.clear();
        finished = true;
        return true;
      case Entry::failure:
        fail(e.what);
        return false;
      }
    }
    return false;
  }

public:
  ParallelBzip2Reader(ByteReader &lower, InputError &error, std::vector<uint64_t> seeded)
      : lower(lower), error(error), seeded(std::move(seeded)), window(lower) {}
  bool start(unsigned threads) {
    ahead = 2 * size_t(threads) + 2;
    return decoders.start(threads, ahead) > 0;
  }
  ~ParallelBzip2Reader() override { decoders.drop_waiting(); }

  size_t read(char *out, size_t n) override {
    size_t produced = 0;
    while (produced < n) {
      if (text_pos < text.size) {
        const size_t k = std::min(n - produced, text.size - text_pos);
        std::memcpy(out + produced, text.data() + text_pos, k);
        text_pos += k;
        produced += k;
        continue;
      }
      if (plain) {
        const size_t k = plain->read(out + produced, n - produced);
        if (!k)
          break;
        produced += k;
        continue;
      }
      bool more = false;
      try {
        more = next_text();
      } catch (const std::bad_alloc &) { // planning: the window, a job
        fail("out of memory");
      }
      if (!more)
        break;
    }
    return produced;
  }
};

} // namespace

// Decoding ahead in threads holds some tens of megabytes more than the
// plain decompressor (the blocks in flight, every thread's libbz2 state):
// under a limit on the address space or the data a run could then fail
// where the plain decompressor would have made it, so a process that has
// such a limit decodes in place.
static bool memory_limited() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      return true;
  }
  return false;
}

unsigned bzip2_block_threads() {
  if (memory_limited())
    return 0;
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    cores = static_cast<unsigned>(CPU_COUNT(&set));
  return cores <= 1 ? 0 : std::min(4u, cores - 1);
}

std::unique_ptr<ByteReader> parallel_bzip2_reader(ByteReader &lower, InputError &error,
                                                  unsigned threads,
                                                  std::vector<uint64_t> seeded) {
  std::unique_ptr<ParallelBzip2Reader> reader(
      new ParallelBzip2Reader(lower, error, std::move(seeded)));
  if (!reader->start(threads))
    return nullptr;
  return reader;
}
