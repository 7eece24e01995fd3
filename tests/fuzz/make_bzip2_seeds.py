#!/usr/bin/env python3
"""Writes the seeds of the fuzz target fuzz_bzip2 into the directory given.

Each seed is OPTIONS [START...] BZIP2 (see tests/fuzz/fuzz_bzip2.cpp). The
text is some 420 kB of all byte values, repetitive enough to pack into a
few kB, so that level 1 makes five blocks; the seeds are that text at
levels 1 and 9, several streams with an empty one among them, the same
cut short, with a byte flipped in a block and in the stored CRC, with
bytes after the last stream, with block starts seeded in the data, read
in small pieces, and the false block magic of tests/data.
"""
import bz2
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
data_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")

base = bytes((i * 37 + (i >> 3)) & 0xFF for i in range(3000))
text = b"".join(base[k * 211 % 3000:] + base[:k * 211 % 3000] + b"%d\n" % k
                for k in range(140))
one = bz2.compress(text, 1)
streams = (bz2.compress(text[:150000], 1) + bz2.compress(b"", 9) +
           bz2.compress(text[150000:300000], 2))


def flipped(packed, at, bit):
    b = bytearray(packed)
    b[at] ^= 1 << bit
    return bytes(b)


def seeded(packed, starts, threads3=False, read_bits=0):
    """The options byte and the starts (bit offsets) in front of packed."""
    options = len(starts) | (4 if threads3 else 0) | read_bits << 3
    return bytes([options]) + b"".join(s.to_bytes(3, "big") for s in starts) + packed


seeds = {
    "level1": seeded(one, []),
    "level9": seeded(bz2.compress(text, 9), []),
    "streams": seeded(streams, []),
    "empty": seeded(bz2.compress(b"", 9), []),
    "small": seeded(bz2.compress(b"hello\n", 9), []),
    "runs": seeded(bz2.compress(b"a" * 1000000 + b"b" * 1000, 9), []),
    "junk-after": seeded(one + b"junk", []),
    "header-after": seeded(one + b"BZh9", []),
    "level0-after": seeded(streams + b"BZh0", []),
    "nul-after": seeded(one + b"\0", []),
    "cut-third": seeded(one[:len(one) // 3], []),
    "cut-end": seeded(one[:-5], []),
    "flip-block": seeded(flipped(one, len(one) // 2, 3), []),
    "flip-crc": seeded(flipped(one, len(one) - 3, 0), []),
    "flip-streams": seeded(flipped(streams, len(streams) // 3, 6), []),
    "seeded-1": seeded(one, [32 + 48 + 5]),
    "seeded-3": seeded(streams, [32 + 6000, 8 * len(streams) // 2,
                                 8 * len(streams) - 300], threads3=True),
    "seeded-flip": seeded(flipped(one, len(one) // 2, 3),
                          [8 * len(one) // 3, 8 * len(one) // 2 + 77]),
    "pieces-8": seeded(streams, [], read_bits=2),
    "pieces-512": seeded(one + b"junk", [], read_bits=5),
}
magic = os.path.join(data_dir, "false_block_magic.bz2")
if os.path.exists(magic):
    with open(magic, "rb") as f:
        seeds["false-magic"] = seeded(f.read(), [])
for name, seed in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(seed)
print("seeds: %d bzip2 inputs in %s" % (len(seeds), out))
