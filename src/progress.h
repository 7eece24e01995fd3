// The progress line of a long run: when standard error is a terminal and the
// run has taken more than a second, one line there, redrawn in place, tells
// the pass, the bytes of the proof read (of its size, when known) and the
// lines. Nothing is written otherwise, and never to standard output.
//
// line() is called for every proof line and costs an increment and a
// branch; the clock is read every 16384 lines, and the line redrawn at most
// four times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class Progress {
  static constexpr uint64_t check_every = 1u << 14;
  using Clock = std::chrono::steady_clock;

  bool enabled = false; // standard error is a terminal
  Clock::time_point start, last_draw;
  const char *pass = "";
  uint64_t lines = 0, next_check = check_every;
  std::function<uint64_t()> bytes_read;
  uint64_t total_bytes = 0; // 0: unknown
  size_t drawn = 0;         // length of the line on the terminal, 0: none

  void check();
  void draw();

public:
  // Starts the clock of the run.
  Progress();
  // A pass over the proof begins: its name, how to ask for the bytes read,
  // the proof's size (0 when unknown).
  void begin_pass(const char *name, std::function<uint64_t()> bytes, uint64_t total);
  void line() {
    if (++lines == next_check)
      check();
  }
  // The pass is over: the line is taken off the terminal.
  void end_pass();
};
