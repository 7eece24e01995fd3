#include "lrat_output.h"

#include <algorithm>
#include <cassert>
#include <system_error>

LRATOutput::LRATOutput(const std::string &name, bool binary) : out(name), binary(binary) {
  out.write_in_thread();
  try {
    worker = std::thread(&LRATOutput::run, this);
  } catch (const std::system_error &) {
  }
}

// Room for a record of n values in the block being filled; a record longer
// than a block gets a block of its own, grown to fit.
int32_t *LRATOutput::room(size_t n) {
  if (fill + n > ring.filling().size()) {
    if (fill)
      hand_over();
    if (n > ring.filling().size())
      ring.filling().resize(n);
  }
  int32_t *at = ring.filling().data() + fill;
  fill += n;
  return at;
}

void LRATOutput::add(int32_t id, const int *lits, size_t n,
                     const std::vector<int32_t> &hints) {
  int32_t *p = room(4 + n + hints.size());
  *p++ = add_record;
  *p++ = id;
  *p++ = static_cast<int32_t>(n);
  if (n) // an empty clause has no literals to copy from
    p = std::copy(lits, lits + n, p);
  *p++ = static_cast<int32_t>(hints.size());
  for (int32_t h : hints)
    *p++ = h;
}

void LRATOutput::remove(int32_t last, const int32_t *ids, size_t k) {
  int32_t *p = room(3 + k);
  *p++ = remove_record;
  *p++ = last;
  *p++ = static_cast<int32_t>(k);
  std::copy(ids, ids + k, p);
}

void LRATOutput::hand_over() {
  if (worker.joinable())
    ring.hand_over(fill);
  else
    format(ring.filling().data(), ring.filling().data() + fill);
  fill = 0;
}

void LRATOutput::run() {
  ring.work_through_all([this](const int32_t *data, size_t size) {
    format(data, data + size);
    return true;
  });
}

void LRATOutput::close() {
  if (fill)
    hand_over();
  if (worker.joinable()) {
    ring.finish();
    worker.join();
  }
  out.close();
}

/*------------------------------------------------------------------------*/
// Formatting, in the thread.

// Binary LRAT numbers: seven bits a byte, the lowest first, the top bit set
// on every byte but the last. Most numbers take one or two bytes: the loop's
// branch is predicted well, better than a word stored at once with its
// length counted (measured slower on proofs with long clauses).
namespace {
inline char *put_varint(char *d, uint32_t u) {
  while (u > 127) {
    *d++ = static_cast<char>((u & 127) | 128);
    u >>= 7;
  }
  *d++ = static_cast<char>(u);
  return d;
}

// As types of their own rather than functions: put_varints is then made
// for each, with the code inlined, not called through a pointer.
struct BinaryLiteral {
  uint32_t operator()(int l) const {
    return 2 * static_cast<uint32_t>(l < 0 ? -l : l) + (l < 0);
  }
};
struct BinaryId {
  uint32_t operator()(int32_t id) const { return 2 * static_cast<uint32_t>(id); }
};

// Room for the longest binary or text number and what follows it.
constexpr size_t number_room = 12;

// The binary numbers code(x) of the n values at p. Room is made once for as
// many numbers as fill a block, as OutputBuffer::write_literals does for
// text, so the bytes are stored without a capacity check per number.
template <class Code>
void put_varints(OutputBuffer &out, const int32_t *p, size_t n, Code code) {
  constexpr size_t per_block = OutputBuffer::buffer_capacity() / number_room;
  while (n) {
    const size_t k = n < per_block ? n : per_block;
    char *d = out.make_room(k * number_room);
    for (size_t i = 0; i < k; i++)
      d = put_varint(d, code(p[i]));
    out.commit(d);
    p += k;
    n -= k;
  }
}

} // namespace

inline void LRATOutput::put_number(uint32_t u) {
  char *d = out.make_room(number_room);
  out.commit(put_varint(d, u));
}

void LRATOutput::format(const int32_t *p, const int32_t *end) {
  while (p < end) {
    const int32_t kind = *p++;
    const int32_t id = *p++;
    const size_t n = static_cast<size_t>(*p++);
    const int32_t *numbers = p;
    p += n;
    if (kind == remove_record) {
      if (binary) {
        out.put('d');
        put_varints(out, numbers, n, BinaryId());
        out.put(0);
      } else {
        out.write_int(id);
        out.write(" d ", 3);
        out.write_literals(numbers, numbers + n);
        out.write("0\n", 2);
      }
      continue;
    }
    assert(kind == add_record);
    const size_t m = static_cast<size_t>(*p++);
    const int32_t *hints = p;
    p += m;
    if (binary) {
      out.put('a');
      put_number(BinaryId()(id));
      put_varints(out, numbers, n, BinaryLiteral());
      out.put(0);
      put_varints(out, hints, m, BinaryId());
      out.put(0);
    } else {
      out.write_int(id);
      out.put(' ');
      out.write_literals(numbers, numbers + n);
      out.write("0 ", 2);
      out.write_literals(hints, hints + m);
      out.write("0\n", 2);
    }
  }
}
