// The progress line on a terminal.
#include "progress.h"

#include <cstdio>
#include <unistd.h>

Progress::Progress()
    : enabled(isatty(STDERR_FILENO)), start(Clock::now()), last_draw(start) {}

// Drawing state such as last_draw carries over between passes, so the one-second delay counts from
// construction, not from each pass.
void Progress::begin_pass(const char *name, std::function<uint64_t()> bytes,
                          uint64_t total) {
  pass = name;
  lines = 0;
  next_check = check_every;
  bytes_read = std::move(bytes);
  total_bytes = total;
}

void Progress::check() {
  // Moved on before any return: line() tests for equality, so a mark left behind the count would
  // never be hit again.
  next_check = lines + check_every;
  if (!enabled)
    return;
  const Clock::time_point now = Clock::now();
  if (now - start < std::chrono::seconds(1) ||
      now - last_draw < std::chrono::milliseconds(250))
    return;
  last_draw = now;
  draw();
}

void Progress::draw() {
  const double mb = 1e-6 * static_cast<double>(bytes_read ? bytes_read() : 0);
  char text[160];
  int n;
  if (total_bytes) {
    const double total = 1e-6 * static_cast<double>(total_bytes);
    n = std::snprintf(text, sizeof text,
                      "kelvorn: %s, %.1f of %.1f MB read (%.0f%%), %llu lines", pass, mb,
                      total, total > 0 ? 100.0 * mb / total : 0.0,
                      static_cast<unsigned long long>(lines));
  } else {
    n = std::snprintf(text, sizeof text, "kelvorn: %s, %.1f MB read, %llu lines", pass,
                      mb, static_cast<unsigned long long>(lines));
  }
  if (n < 0)
    return;
  // snprintf returns the untruncated length: for 170 the buffer holds only 159 characters, and
  // that is what stands on the terminal.
  const size_t length = static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1;
  // Blanks over the rest of a longer line drawn before.
  std::fprintf(stderr, "\r%s%*s", text,
               static_cast<int>(drawn > length ? drawn - length : 0), "");
  std::fflush(stderr);
  // The padding is not counted, as those columns are blank now: 60 then 55 characters pads 5 and
  // stores 55.
  drawn = length;
}

void Progress::end_pass() {
  // The callback may refer to the caller's input, so it is not kept beyond the pass.
  bytes_read = nullptr;
  // line() increments before comparing, so a count never equals 0 short of wrapping round.
  next_check = 0; // no more checks until the next pass
  if (!drawn)
    return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn), "");
  std::fflush(stderr);
  drawn = 0;
}
