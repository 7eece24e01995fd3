// Inputs as users keep them: plain or compressed (gzip, bzip2, xz, zstd,
// told apart by their first bytes, never by the name), DepQBF's binary QRP
// (read as the QRP text it stands for), from a file, a pipe or standard
// input ("-").
//
// A plain regular file that is not binary QRP is read through std::ifstream,
// as fast as ever. Everything else goes through an InputBuffer: a
// std::streambuf over a chain of byte readers (the file or pipe, a
// decompressor, the binary QRP decoder). It keeps the last megabyte it handed
// out, so that the small steps back of the line reader cost nothing; a seek
// further back starts the chain again from the first byte, which costs one
// more decompression up to that point. A pipe cannot start again: what is read
// from it is copied to a temporary file, and starting again reads that copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <sys/types.h>

enum class Compression { none, gzip, bzip2, xz, zstd };

const char *compression_name(Compression c);

// The first error of a reader chain: reported by whichever reader meets it
// (the read-ahead thread included), asked for by the reader of the stream.
class InputError {
  mutable std::mutex lock;
  std::string text;
  std::atomic<bool> reported{false};

public:
  void report(const std::string &message) {
    std::lock_guard<std::mutex> hold(lock);
    if (text.empty())
      text = message;
    reported = true;
  }
  bool empty() const { return !reported; }
  std::string message() const {
    std::lock_guard<std::mutex> hold(lock);
    return text;
  }
};

// A source of bytes: read() gives up to n bytes, 0 at the end or after an
// error. The first error of a chain is kept in the chain's error string.
class ByteReader {
public:
  virtual ~ByteReader() = default;
  virtual size_t read(char *out, size_t n) = 0;
};

// The bytes of a file descriptor. One that cannot seek (a pipe, a FIFO, a
// terminal) is copied to an unlinked temporary file as it is read, and
// restart() then drains it into the copy and goes on from the copy.
class FileBytes : public ByteReader {
  int fd = -1;
  bool owns_fd = false;
  int copy_fd = -1; // the temporary copy, while the pipe is read
  bool seekable = false;
  off_t start = 0; // where standard input stood when it was opened
  InputError &error;
  std::atomic<uint64_t> consumed{0};

  bool copy_out(const char *data, size_t n);

public:
  explicit FileBytes(InputError &error) : error(error) {}
  ~FileBytes() override;
  FileBytes(const FileBytes &) = delete;
  FileBytes &operator=(const FileBytes &) = delete;

  // `path` "-" is standard input. False (with the error set) when it cannot
  // be opened, or when a copy is needed and cannot be made.
  bool open(const std::string &path);
  size_t read(char *out, size_t n) override;
  // Back to the first byte; false after an error.
  bool restart();
  bool copied() const { return copy_fd >= 0 || (!seekable && fd >= 0); }
  // Bytes read since the last restart (compressed bytes for a compressed
  // input).
  uint64_t bytes_read() const { return consumed; }
  // The descriptor read from: the file, or after a restart the copy.
  int descriptor() const { return fd; }
};

// The stream buffer over the reader chain of one input; see the top of the
// file.
class InputBuffer : public std::streambuf {
  static constexpr size_t history = size_t(1) << 20; // kept behind gptr
  static constexpr size_t chunk = size_t(1) << 20;   // produced per refill
  std::unique_ptr<char[]> area;
  std::streamoff base = 0; // offset of eback() in the decoded stream
  InputError error_text;
  FileBytes file;
  std::unique_ptr<ByteReader> decoder; // decompressor or the file itself
  std::unique_ptr<ByteReader> text;    // binary QRP decoder, if any
  Compression compression = Compression::none;
  bool binary_qrp = false;

  bool build_chain();
  ByteReader &top() { return text ? *text : *decoder; }
  bool seek_to(std::streamoff target);

protected:
  int_type underflow() override;
  std::streamsize xsgetn(char *s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

public:
  InputBuffer();
  ~InputBuffer() override;
  bool open(const std::string &path);
  std::string error() const { return error_text.message(); }
  Compression detected_compression() const { return compression; }
  bool is_binary_qrp() const { return binary_qrp; }
  bool copied() const { return file.copied(); }
  uint64_t file_bytes_read() const { return file.bytes_read(); }
  int descriptor() const { return file.descriptor(); }
};

// One input opened for reading: a plain regular file as std::ifstream,
// anything else through an InputBuffer.
class Input {
  std::ifstream plain;
  std::unique_ptr<InputBuffer> buffer;
  std::unique_ptr<std::istream> decoded;
  std::string open_error;
  uint64_t plain_size = 0;

public:
  // False, with error() set, when the input cannot be opened or read.
  bool open(const std::string &path);
  std::istream &stream() { return decoded ? *decoded : plain; }
  // The first error met while reading (a corrupt or cut-off compressed
  // stream, a malformed binary QRP trace, a failed copy), empty if none.
  // Such an error ends the stream early: whoever read it must ask.
  std::string error() const { return buffer ? buffer->error() : open_error; }
  Compression compression() const {
    return buffer ? buffer->detected_compression() : Compression::none;
  }
  bool binary_qrp() const { return buffer && buffer->is_binary_qrp(); }
  // Read from a pipe or standard input, through a temporary copy.
  bool copied() const { return buffer && buffer->copied(); }
  // Bytes of the file read so far in this pass (compressed bytes for a
  // compressed file), and the size of the file read (0 when unknown).
  uint64_t bytes_read();
  uint64_t size() const;
};

// Whether `path` names something that can be read twice: "-", a pipe, a
// FIFO or a device cannot.
bool is_regular_input(const std::string &path);
