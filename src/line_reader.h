// Lines of a proof stream, read in large blocks and handed out in place.
//
// A line is the bytes up to the next '\n' (which it does not include), as
// std::getline gives it, but without a copy into a string: the view points
// into the block buffer and stays valid until the next call. The byte just
// behind every line is a '\n', also for a last line that lacks one, so that
// parsers may look one byte past a line without a bounds check.
//
// The reader reads ahead of the lines it has handed out; when it goes out of
// scope it puts the stream back at the first byte it has not handed out, so
// that whoever goes on with the stream finds the next line there.
//
// A line longer than the reader's limit ends the lines: next() says false
// and too_long() true, before the buffer has grown much past the limit.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string_view>

class LineReader {
  static constexpr size_t initial_capacity = size_t(1) << 18;

  std::istream &in;
  std::unique_ptr<char[]> data;
  size_t capacity = initial_capacity; // bytes of data, one more for the last '\n'
  size_t begin = 0, end = 0;          // the bytes read but not handed out
  std::streamoff base = 0;            // stream offset of data[0]
  bool drained = false;               // the stream has nothing more
  bool seekable = false;              // release() can put the stream back
  size_t max_line;                    // the longest line handed out
  bool line_too_long = false;
  uint64_t lines = 0; // handed out so far

  // Nothing reads on after a line too long, so the stream is not put back
  // either: for a pipe that would mean reading on to its end.
  bool stop_at_long_line() {
    line_too_long = true;
    seekable = false;
    return false;
  }

  // Moves the unread bytes to the front and reads behind them; a line longer
  // than the buffer doubles it. False once the stream has no more bytes.
  bool fill() {
    if (drained)
      return false;
    if (begin) {
      std::memmove(data.get(), data.get() + begin, end - begin);
      base += static_cast<std::streamoff>(begin);
      end -= begin;
      begin = 0;
    }
    if (end == capacity) {
      // Up to room for the longest line and its '\n'; a line that fills
      // that is too long (next() tells).
      const size_t larger_capacity =
          capacity > max_line / 2 ? std::max(capacity + 1, max_line + 1) : 2 * capacity;
      std::unique_ptr<char[]> larger(new char[larger_capacity + 1]);
      std::memcpy(larger.get(), data.get(), end);
      data.swap(larger);
      capacity = larger_capacity;
    }
    in.read(data.get() + end, static_cast<std::streamsize>(capacity - end));
    const std::streamsize got = in.gcount();
    end += static_cast<size_t>(got);
    if (!in)
      drained = true;
    return got > 0;
  }

public:
  static constexpr size_t no_limit = ~size_t(0) / 4;

  explicit LineReader(std::istream &stream, size_t max_line = no_limit)
      : in(stream), data(new char[initial_capacity + 1]), max_line(max_line) {
    const std::streampos start = in.tellg();
    seekable = start != std::streampos(-1);
    if (seekable)
      base = static_cast<std::streamoff>(start);
  }
  ~LineReader() { release(); }
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // The next line, or false at the end of the stream or at a line longer
  // than the limit.
  bool next(std::string_view &line) { return take_line(line) || next_after_fill(line); }

  // After next() said false: whether a line longer than the limit stopped
  // it. That line is number line_number() + 1.
  bool too_long() const { return line_too_long; }
  uint64_t line_number() const { return lines; }

  // The first byte of the next line, or EOF at the end of the stream.
  int peek() {
    if (begin == end && !fill())
      return std::char_traits<char>::eof();
    return static_cast<unsigned char>(data[begin]);
  }

  // Puts the stream at the first byte not handed out; the reader starts
  // afresh from there.
  void release() {
    if (!seekable)
      return;
    in.clear();
    base += static_cast<std::streamoff>(begin);
    in.seekg(base);
    drained = false;
    begin = end = 0;
  }

private:
  // Hands out the next line when the buffer holds it whole. Only this part
  // of next is inlined into the loops over the lines.
  bool take_line(std::string_view &line) {
    const void *nl = std::memchr(data.get() + begin, '\n', end - begin);
    if (!nl)
      return false;
    const char *first = data.get() + begin;
    const size_t n = static_cast<size_t>(static_cast<const char *>(nl) - first);
    if (n > max_line)
      return stop_at_long_line();
    line = std::string_view(first, n);
    begin += n + 1;
    lines++;
    return true;
  }

  [[gnu::noinline]] bool next_after_fill(std::string_view &line) {
    for (;;) {
      if (line_too_long)
        return false;
      if (end - begin > max_line)
        return stop_at_long_line();
      if (!fill())
        break;
      if (take_line(line))
        return true;
    }
    if (begin == end)
      return false;
    lines++;
    // The last line has no '\n': the spare byte behind the buffer takes one.
    data[end] = '\n';
    line = std::string_view(data.get() + begin, end - begin);
    begin = end;
    return true;
  }
};
