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
// An input that will be read twice and decompresses slowly (bzip2, xz: slower
// than the whole translation of what they unpack) gets the same kind of
// copy of the text it decompresses to. bzip2 is decoded by blocks in
// parallel (bzip2_blocks.h).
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

// How fast the decoders of a chain run in the read-ahead thread: the bytes
// of text made and that thread's CPU time for them.
struct DecodingSpeed {
  std::atomic<uint64_t> bytes{0}, nanoseconds{0};
};

// A source of bytes: read() gives up to n bytes, 0 at the end or after an
// error. The first error of a chain is kept in the chain's error string.
class ByteReader {
public:
  virtual ~ByteReader() = default;
  virtual size_t read(char *out, size_t n) = 0;
};

// The bytes of `head`, then the rest of `lower`.
std::unique_ptr<ByteReader> replay_reader(ByteReader &lower, std::string head);

// The plain bzip2 decompressor: one stream after the other, in the
// calling thread.
std::unique_ptr<ByteReader> sequential_bzip2_reader(ByteReader &lower, InputError &error);

// A temporary copy of input bytes: in $TMPDIR, unlinked at once, so that it
// goes away with the process however that ends. The reader's bytes pass
// through unchanged and are appended to the copy; finish() reads the rest
// of the reader into it and hands it over, for reading instead of the
// reader the next time round.
//
// A pipe has no other way back to its first byte: a copy that cannot be
// made or written is the chain's error. A slow decompression can always be
// done again: there (`required` false) such a copy is dropped, its space
// given back at once, and the reason kept in lost().
class CopyingReader : public ByteReader {
  ByteReader &lower;
  InputError &error;
  const bool required;
  int fd = -1;
  std::string why_lost;

  void drop(const std::string &why);

public:
  CopyingReader(ByteReader &lower, InputError &error, bool required);
  ~CopyingReader() override;
  CopyingReader(const CopyingReader &) = delete;
  CopyingReader &operator=(const CopyingReader &) = delete;

  // False when there is no copy (not made, or dropped).
  bool good() const { return fd >= 0; }
  size_t read(char *out, size_t n) override;
  // The copy, complete and at its first byte, for the caller to own; -1
  // when it was dropped or the reader failed.
  int finish();
  // Drops the copy, as not worth its cost; lost() stays empty.
  void abandon();
  const std::string &lost() const { return why_lost; }
};

// The bytes of a file descriptor: the file, a pipe, or later a copy.
class FileBytes : public ByteReader {
  int fd = -1;
  bool owns_fd = false;
  bool seekable = false;
  off_t start = 0; // where standard input stood when it was opened
  InputError &error;
  std::atomic<uint64_t> consumed{0};

public:
  explicit FileBytes(InputError &error) : error(error) {}
  ~FileBytes() override;
  FileBytes(const FileBytes &) = delete;
  FileBytes &operator=(const FileBytes &) = delete;

  // `path` "-" is standard input. False (with the error set) when it cannot
  // be opened.
  bool open(const std::string &path);
  size_t read(char *out, size_t n) override;
  // Back to the first byte of a file that can seek; false after an error.
  bool restart();
  // From now on the bytes of `copy` (a temporary copy, at its first byte).
  void read_instead(int copy);
  bool can_seek() const { return seekable; }
  // Bytes read since the last restart (compressed bytes for a compressed
  // input).
  uint64_t bytes_read() const { return consumed; }
  // The descriptor read from: the file, or later the copy.
  int descriptor() const { return fd; }
};

// The stream buffer over the reader chain of one input; see the top of the
// file.
class InputBuffer : public std::streambuf {
  static constexpr size_t history = size_t(1) << 20; // kept behind gptr
  // Produced per refill: the history is moved to the front once per chunk.
  static constexpr size_t chunk = size_t(4) << 20;
  std::unique_ptr<char[]> area;
  std::streamoff base = 0; // offset of eback() in the decoded stream
  InputError error_text;
  FileBytes file;
  std::unique_ptr<CopyingReader> pipe_copy;    // of a pipe's bytes
  std::unique_ptr<ByteReader> decoder;         // decompressor or the file itself
  std::unique_ptr<CopyingReader> decoded_copy; // of a slow decompression
  std::unique_ptr<ByteReader> text;            // binary QRP decoder, if any
  Compression compression = Compression::none;
  bool binary_qrp = false;
  bool read_again = false; // the first chain copies a slow decompression
  DecodingSpeed speed;
  bool copy_judged = false; // the copy was weighed against the speed
  bool from_copy = false;   // the file is now a copy
  std::string copy_lost;    // why the decompressed copy was dropped

  bool build_chain();
  void judge_copy();
  bool start_again();
  ByteReader &top() { return decoded_copy ? *decoded_copy : text ? *text : *decoder; }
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
  // `read_again`: the input will be read a second time from its start.
  bool open(const std::string &path, bool read_again);
  std::string error() const { return error_text.message(); }
  Compression detected_compression() const { return compression; }
  bool is_binary_qrp() const { return binary_qrp; }
  bool copied() const { return pipe_copy || from_copy; }
  bool reads_copy() const { return from_copy; }
  const std::string &lost_copy() const { return copy_lost; }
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
  // `read_again`: the input will be read a second time from its start; a
  // slow decompression (bzip2, xz) is then done once, the first time, into a
  // temporary copy in $TMPDIR that the second time reads, as for a pipe.
  bool open(const std::string &path, bool read_again = false);
  std::istream &stream() { return decoded ? *decoded : plain; }
  // The first error met while reading (a corrupt or cut-off compressed
  // stream, a malformed binary QRP trace, a failed copy), empty if none.
  // Such an error ends the stream early: whoever read it must ask.
  std::string error() const { return buffer ? buffer->error() : open_error; }
  Compression compression() const {
    return buffer ? buffer->detected_compression() : Compression::none;
  }
  bool binary_qrp() const { return buffer && buffer->is_binary_qrp(); }
  // Read from a pipe or standard input, or a decompression, through a
  // temporary copy.
  bool copied() const { return buffer && buffer->copied(); }
  // Reads a temporary copy now, instead of the file or pipe.
  bool reads_copy() const { return buffer && buffer->reads_copy(); }
  // Why a slow decompression is done again instead of read from its copy
  // (no room for the copy in $TMPDIR); empty if it is not.
  std::string lost_copy() const { return buffer ? buffer->lost_copy() : std::string(); }
  // Bytes of the file read so far in this pass (compressed bytes for a
  // compressed file), and the size of the file read (0 when unknown).
  uint64_t bytes_read();
  uint64_t size() const;
};

// Whether `path` names something that can be read twice: "-", a pipe, a
// FIFO or a device cannot.
bool is_regular_input(const std::string &path);
