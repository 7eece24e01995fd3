#include "lrat_inputs.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

#include "number_parse.h"

/*------------------------------------------------------------------------*/
// The .grat, backwards.

bool GratReader::open(const std::string &path) {
  file = std::fopen(path.c_str(), "rb");
  if (!file || std::fseek(file, 0, SEEK_END) != 0)
    return false;
  const long size = std::ftell(file);
  if (size < 0 || size % 4 != 0)
    return false;
  unread = static_cast<uint64_t>(size) / 4;
  block.resize(1 << 18);
  pos = 0;
  return true;
}

// Loads the values just in front of those read so far.
bool GratReader::load() {
  if (!file || unread == 0)
    return false;
  const uint64_t n = unread < block.size() ? unread : block.size();
  unread -= n;
  if (std::fseek(file, static_cast<long>(unread * 4), SEEK_SET) != 0 ||
      std::fread(block.data(), 4, n, file) != n) {
    ok = false;
    unread = 0;
    return false;
  }
  pos = static_cast<size_t>(n);
  loaded_blocks++;
  return true;
}

/*------------------------------------------------------------------------*/
// Clause lines.

bool ClauseReader::open(const std::string &path) {
  file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  // The blocks go straight into `data`, past the stdio buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  data.assign((size_t(1) << 20) + 1, '\0');
  begin = end = 0;
  drained = false;
  return true;
}

bool ClauseReader::size(uint64_t &bytes) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  bytes = static_cast<uint64_t>(status.st_size);
  return true;
}

bool ClauseReader::read_lines_in(uint64_t from, uint64_t to) {
  const uint64_t start = from ? from - 1 : 0;
  if (fseeko(file, static_cast<off_t>(start), SEEK_SET) != 0) {
    ok = false;
    return false;
  }
  begin = end = 0;
  data[0] = '\0';
  data_offset = start;
  stop_at = to;
  drained = false;
  // The rest of the line that began before `from` (or just the '\n' in
  // front of it).
  std::string_view skipped;
  if (from)
    line(skipped);
  return ok;
}

// Moves the bytes not handed out to the front and reads behind them; false
// once the file has no more.
bool ClauseReader::refill() {
  if (drained)
    return false;
  if (begin) {
    std::memmove(data.data(), data.data() + begin, end - begin);
    end -= begin;
    data_offset += begin;
    begin = 0;
  }
  const size_t capacity = data.size() - 1;
  if (2 * end > capacity)
    data.resize(2 * capacity + 1);
  size_t want = data.size() - 1 - end;
  if (stop_at != UINT64_MAX) {
    // Up to the end of the lines asked for; past it only the last line is
    // wanted, in reads as large as what is held (a line read again after
    // each of them costs no more than twice its length).
    const uint64_t next = data_offset + end;
    const uint64_t rest = next < stop_at ? stop_at - next : 0;
    const uint64_t enough = std::max<uint64_t>(rest, std::max<size_t>(end, 4096));
    want = static_cast<size_t>(std::min<uint64_t>(want, enough));
  }
  const size_t got = std::fread(data.data() + end, 1, want, file);
  if (got == 0) {
    drained = true;
    ok = !std::ferror(file);
  }
  end += got;
  data[end] = '\0';
  return got > 0;
}

bool ClauseReader::line(std::string_view &text) {
  for (;;) {
    const char *first = data.data() + begin;
    const void *nl = std::memchr(first, '\n', end - begin);
    if (nl) {
      const size_t n = static_cast<size_t>(static_cast<const char *>(nl) - first);
      text = std::string_view(first, n);
      begin += n + 1;
      return true;
    }
    if (!refill())
      break;
  }
  if (begin == end)
    return false;
  text = std::string_view(data.data() + begin, end - begin);
  begin = end;
  return true;
}

namespace {
// Blanks within a line: ' ' '\t' '\v' '\f' '\r'.
inline bool inline_blank(char c) { return c == ' ' || (c != '\n' && is_blank_char(c)); }
} // namespace

bool ClauseReader::clause(std::vector<int> &out, bool &end_of_file) {
  end_of_file = false;
  for (;;) {
    out.clear();
    if (data_offset + begin >= stop_at) { // the lines asked for are read
      end_of_file = true;
      return true;
    }
    const char *const limit = data.data() + end;
    const char *p = data.data() + begin;
    while (inline_blank(*p))
      p++;
    if (*p == '\n') { // empty line
      begin = static_cast<size_t>(p + 1 - data.data());
      continue;
    }
    if (*p == 'c') { // comment line
      const void *nl = std::memchr(p, '\n', static_cast<size_t>(limit - p));
      if (nl) {
        begin = static_cast<size_t>(static_cast<const char *>(nl) + 1 - data.data());
        continue;
      }
      if (refill())
        continue;
      begin = end;
      end_of_file = true;
      return true;
    }
    if (p == limit) {
      if (refill())
        continue;
      begin = end;
      end_of_file = true;
      return true;
    }
    for (;;) {
      while (inline_blank(*p))
        p++;
      const bool negative = *p == '-';
      const char *const digits = p + negative;
      const char *q = digits;
      uint64_t v = 0;
      unsigned d;
      while ((d = static_cast<unsigned char>(*q - '0')) <= 9) {
        v = v * 10 + d;
        q++;
      }
      if (q == limit && !drained)
        break; // cut by the end of the block: read again
      // Nearly every number has one to nine digits and a blank behind it:
      // it fits, and is taken with one test of each.
      const size_t length = static_cast<size_t>(q - digits);
      if (!(*q == ' ' && length - 1 < 9) &&
          (q == digits || length > 10 || v > 2147483647u ||
           (*q != '\0' && *q != '\n' && !inline_blank(*q))))
        return false;
      p = q;
      if (v == 0) {
        while (inline_blank(*p))
          p++;
        if (p == limit && !drained)
          break;
        if (*p == '\n')
          p++;
        else if (p != limit)
          return false;
        begin = static_cast<size_t>(p - data.data());
        return true;
      }
      const int lit = static_cast<int>(v);
      out.push_back(negative ? -lit : lit);
    }
    refill(); // at the end of the file the line is read once more as it is
  }
}


/*------------------------------------------------------------------------*/
// The feed.

ClauseFeed::ClauseFeed() { parts[0].reset(new Part); }

ClauseFeed::~ClauseFeed() {
  for (auto &part : parts)
    if (part && part->worker.joinable()) {
      part->ring.stop(); // the pass may end before the file does
      part->worker.join();
    }
}

bool ClauseFeed::open(const std::string &file) {
  path = file;
  return parts[0]->reader.open(file);
}

// The second thread, if asked for, starts first: if it cannot, the first
// reads the whole file; if the first cannot, the caller does.
void ClauseFeed::start(bool split) {
  uint64_t bytes = 0;
  if (split && parts[0]->reader.size(bytes) && bytes > piece_bytes) {
    std::unique_ptr<Part> second(new Part);
    pieces = (bytes + piece_bytes - 1) / piece_bytes;
    if (second->reader.open(path)) {
      try {
        second->worker = std::thread(&ClauseFeed::run, this, std::ref(*second), 1u, 2u);
        parts[1] = std::move(second);
      } catch (const std::system_error &) {
      }
    }
  }
  try {
    parts[0]->worker =
        std::thread(&ClauseFeed::run, this, std::ref(*parts[0]), 0u, parts[1] ? 2u : 1u);
  } catch (const std::system_error &) {
    if (parts[1]) {
      parts[1]->ring.stop();
      parts[1]->worker.join();
      parts[1].reset();
    }
  }
}

// Pieces first, first + step, ... of the file; step 1: the whole file as
// one piece. Each piece ends its block with a mark.
void ClauseFeed::run(Part &part, unsigned first, unsigned step) {
  // Read once: the caller's thread writes the members beside it per clause.
  const bool check_repeats = rules_out_repeats;
  const uint64_t count = step == 1 ? 1 : pieces;
  BlockRing &ring = part.ring;
  std::vector<int> lits;
  size_t fill = 0;
  auto room = [&](size_t n) -> int32_t * {
    if (fill + n > ring.filling().size()) {
      if (fill && !ring.hand_over(fill))
        return nullptr;
      fill = 0;
      if (n > ring.filling().size())
        ring.filling().resize(n);
    }
    int32_t *p = ring.filling().data() + fill;
    fill += n;
    return p;
  };
  for (uint64_t piece = first; piece < count; piece += step) {
    int32_t mark = 0;
    if (step > 1 && !part.reader.read_lines_in(piece * piece_bytes, (piece + 1) * piece_bytes))
      mark = read_error;
    while (!mark) {
      bool at_end = false;
      if (!part.reader.clause(lits, at_end))
        mark = bad_line;
      else if (at_end)
        mark = !part.reader.ok ? read_error : piece + 1 < count ? end_of_piece : end_of_file;
      else if (int32_t *p = room(2 + lits.size())) {
        *p++ = static_cast<int32_t>(lits.size());
        *p++ = check_repeats ? repeats_possible(lits) : 1;
        std::copy(lits.begin(), lits.end(), p);
      } else
        return;
    }
    int32_t *p = room(1);
    if (!p)
      return;
    *p = mark;
    const bool more = ring.hand_over(fill);
    fill = 0;
    if (!more || mark != end_of_piece)
      break;
  }
  ring.finish();
}

// Short clauses are compared pair by pair; a long one may repeat a literal.
int32_t ClauseFeed::repeats_possible(const std::vector<int> &lits) {
  const size_t n = lits.size();
  if (n > 16)
    return 1;
  for (size_t i = 1; i < n; i++)
    for (size_t j = 0; j < i; j++)
      if (lits[i] == lits[j])
        return 1;
  return 0;
}

bool ClauseFeed::clause(const int *&out, size_t &n, bool &end_of_file) {
  if (!started()) {
    const bool read = parts[0]->reader.clause(lits, end_of_file);
    out = lits.data();
    n = lits.size();
    may_repeat = true;
    return read;
  }
  end_of_file = false;
  for (;;) {
    if (at == end) {
      BlockRing &ring = parts[turn]->ring;
      if (taken)
        ring.give_back();
      size_t size = 0;
      taken = ring.take(at, size);
      if (!taken) { // not reached: the last block ends with a mark
        at = end = nullptr;
        end_of_file = true;
        return true;
      }
      end = at + size;
    }
    const int32_t size = *at;
    if (size == end_of_piece) { // the last value of its block
      parts[turn]->ring.give_back();
      taken = false;
      at = end = nullptr;
      turn ^= 1;
      continue;
    }
    if (size < 0) { // the mark stays for the calls after
      failed = size == read_error;
      end_of_file = size != bad_line;
      return size != bad_line;
    }
    may_repeat = at[1] != 0;
    out = at + 2;
    n = static_cast<size_t>(size);
    at += 2 + size;
    return true;
  }
}
