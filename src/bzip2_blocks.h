// bzip2 decompressed by blocks in parallel. A bzip2 stream is "BZh" and a
// level digit, then blocks, each opened by the 48-bit magic 0x314159265359
// at any bit offset and its 32-bit CRC, then the end magic 0x177245385090
// and the stream's combined CRC, padded to a byte; streams may follow each
// other. The blocks are found by scanning for the magics at every bit
// offset; each is decoded by libbz2 as a stream of its own (the block's
// bits moved to a byte boundary behind a header, followed by an end magic
// and a combined CRC equal to the block's), by a few threads, and handed
// out in order. The combined CRC of each stream is checked from its blocks'.
//
// A magic can also occur inside a block's data: such a false start makes
// the block before it fail, and that block is then tried again up to the
// next start found, and so on. A block that no end makes whole is decoded
// once more from its start as the plain decompressor would decode it, so
// that a corrupt or cut input gives the text and the error it always gave;
// anything unexpected at the start of a stream hands the rest of the input
// to the plain decompressor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "input_source.h"

// Threads worth decoding bzip2 blocks on this machine: one fewer than the
// processors this process may run on, at most 4; 0 with a single one, or
// when the process's address space or data is limited (the threads' blocks
// in flight would take memory that the plain decompressor leaves free).
unsigned bzip2_block_threads();

// A bzip2 decompressor over `lower` that decodes with `threads` (at least
// one) threads; nullptr when no thread can be started. `seeded`: bit offsets
// of the input taken as block starts besides those the scan finds, as false
// matches of the magic in the data would be (for tests).
std::unique_ptr<ByteReader> parallel_bzip2_reader(ByteReader &lower, InputError &error,
                                                  unsigned threads,
                                                  std::vector<uint64_t> seeded = {});
