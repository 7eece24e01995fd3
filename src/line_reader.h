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
#pragma once

#include <cassert>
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
      std::unique_ptr<char[]> larger(new char[2 * capacity + 1]);
      std::memcpy(larger.get(), data.get(), end);
      data.swap(larger);
      capacity *= 2;
    }
    in.read(data.get() + end, static_cast<std::streamsize>(capacity - end));
    const std::streamsize got = in.gcount();
    end += static_cast<size_t>(got);
    if (!in)
      drained = true;
    return got > 0;
  }

public:
  explicit LineReader(std::istream &stream)
      : in(stream), data(new char[initial_capacity + 1]) {
    const std::streampos start = in.tellg();
    seekable = start != std::streampos(-1);
    if (seekable)
      base = static_cast<std::streamoff>(start);
  }
  ~LineReader() { release(); }
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // The next line, or false at the end of the stream.
  bool next(std::string_view &line) { return take_line(line) || next_after_fill(line); }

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
    line = std::string_view(first, n);
    begin += n + 1;
    return true;
  }

  [[gnu::noinline]] bool next_after_fill(std::string_view &line) {
    while (fill())
      if (take_line(line))
        return true;
    if (begin == end)
      return false;
    // The last line has no '\n': the spare byte behind the buffer takes one.
    data[end] = '\n';
    line = std::string_view(data.get() + begin, end - begin);
    begin = end;
    return true;
  }
};
