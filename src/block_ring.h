// Blocks of values passed from one thread to another through a ring:
// the producer fills one block while the consumer works through those
// handed over before, so the two overlap. The producer fills only blocks
// the consumer has given back, the consumer reads only blocks handed over;
// a block is never touched by both. Either side can stop the other: a
// stopped ring hands nothing more over and waits for nothing.
//
// Make the blocks large (a megabyte or more): a side that finds no block
// sleeps until the other hands one on, and waking a thread is dear, most of
// all on a virtual machine. With blocks of 256 kB the LRAT pass of a 1.4 GB
// proof made 12 000 to 20 000 such waits and took a fifth longer than with
// blocks of 1 MB to 4 MB (3 000 to 5 500 waits).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

template <class T> class BlockRingOf {
public:
  static constexpr size_t blocks = 4;
  explicit BlockRingOf(size_t block_values) {
    for (auto &block : ring)
      block.resize(block_values);
  }

  // Producer: the block to fill (it may grow it).
  std::vector<T> &filling() { return ring[current]; }
  // Producer: hands the block filled with `size` values over and waits for
  // a free one; false once the ring is stopped.
  bool hand_over(size_t size) {
    std::unique_lock<std::mutex> hold(lock);
    if (stopped)
      return false;
    sizes[current] = size;
    waiting++;
    handed.notify_one();
    given_back.wait(hold, [this] { return waiting < blocks || stopped; });
    current = (first + waiting) % blocks;
    return !stopped;
  }
  // Producer: the last block was handed over.
  void finish() {
    std::lock_guard<std::mutex> hold(lock);
    finished = true;
    handed.notify_one();
  }

  // Consumer: waits for the oldest block handed over; false when there is
  // none and no more will come.
  bool take(const T *&data, size_t &size) {
    std::unique_lock<std::mutex> hold(lock);
    handed.wait(hold, [this] { return waiting > 0 || finished || stopped; });
    if (!waiting || stopped)
      return false;
    data = ring[first].data();
    size = sizes[first];
    return true;
  }
  // Consumer: the block taken is free again.
  void give_back() {
    std::lock_guard<std::mutex> hold(lock);
    first = (first + 1) % blocks;
    waiting--;
    given_back.notify_one();
  }
  // Consumer: work(data, size) on every block handed over, in order, until
  // no more will come or work returns false; the ring is then stopped, so
  // that the producer hands nothing more over.
  template <class Work> void work_through_all(Work work) {
    const T *data;
    size_t size;
    while (take(data, size)) {
      if (!work(data, size)) {
        stop();
        return;
      }
      give_back();
    }
  }

  // Either side: the other stops waiting.
  void stop() {
    std::lock_guard<std::mutex> hold(lock);
    stopped = true;
    handed.notify_all();
    given_back.notify_all();
  }

private:
  std::vector<T> ring[blocks];
  size_t sizes[blocks] = {};
  size_t current = 0;            // the block being filled
  size_t first = 0, waiting = 0; // the oldest block handed over, blocks handed over
  bool finished = false, stopped = false;
  std::mutex lock;
  std::condition_variable handed, given_back;
};

// 32-bit values: clauses and proof lines.
using BlockRing = BlockRingOf<int32_t>;
