#include "output_files.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <deque>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings.h"

namespace {

// `unopened`: the file could not be created; nothing to remove. `claimed`:
// a name the run will write later, with no file yet. `disowned`: a name the
// run does not write; whatever stands there goes when the run ends.
enum State : int {
  writing,
  closed_complete,
  closed_incomplete,
  committed,
  removed,
  unopened,
  claimed,
  disowned
};

struct Entry {
  std::string final_name;
  std::string written_path;
  OutputKind kind;
  unsigned run; // 0: created outside any run
  volatile sig_atomic_t state;
};

// The signal handler walks this table, so it only changes with the handled
// signals held back (SignalHold); the handler itself only reads it. A deque,
// so that the names handed out by reference stay where they are when later
// outputs are added.
std::deque<Entry> entries;
unsigned current_run = 0, next_run = 1;

const int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : handled_signals)
    sigaddset(&set, s);
  return set;
}

class SignalHold {
  sigset_t saved;

public:
  SignalHold() {
    const sigset_t set = handled_set();
    sigprocmask(SIG_BLOCK, &set, &saved);
  }
  ~SignalHold() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
  SignalHold(const SignalHold &) = delete;
  SignalHold &operator=(const SignalHold &) = delete;
};

// Whether the output ends up under its final name when the run succeeds.
bool is_kept(OutputKind kind) {
  return kind == OutputKind::result || kind == OutputKind::kept;
}

bool is_directory(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// unlink never takes a directory, so one that stands in the way stays.
void unlink_quietly(const std::string &path) {
  const int saved = errno;
  ::unlink(path.c_str());
  errno = saved;
}

// A temporary name in the directory of `final_name`: rename only moves a
// file within one file system. Names too long for a directory entry fall
// back to a short one.
std::string temporary_name(const std::string &final_name, unsigned n) {
  const size_t slash = final_name.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "" : final_name.substr(0, slash + 1);
  std::string base =
      slash == std::string::npos ? final_name : final_name.substr(slash + 1);
  if (base.size() > 200)
    base = "kelvorn";
  return dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(n) +
         ".tmp";
}

int open_new(const std::string &path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

unsigned temporary_count = 0;

// Creates the file of an entry; -1 (with errno) when that fails.
int create_file(Entry &e) {
  if (e.kind != OutputKind::interim && is_directory(e.final_name)) {
    errno = EISDIR;
    return -1;
  }
  if (e.kind == OutputKind::scratch) {
    // A left-over file or link at the name is replaced, not written through.
    unlink_quietly(e.final_name);
    e.written_path = e.final_name;
    return open_new(e.written_path);
  }
  for (int attempt = 0; attempt < 100; attempt++) {
    e.written_path = temporary_name(e.final_name, temporary_count++);
    const int fd = open_new(e.written_path);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

bool has_temporary(const Entry &e) {
  return e.state == writing || e.state == closed_complete || e.state == closed_incomplete;
}

void remove_entry(Entry &e) {
  if (has_temporary(e))
    unlink_quietly(e.written_path);
  if (e.state != committed)
    e.state = removed;
}

bool put_into_place(Entry &e) {
  if (::rename(e.written_path.c_str(), e.final_name.c_str()) != 0)
    return false;
  e.state = committed;
  return true;
}

extern "C" void on_signal(int signal) {
  for (const Entry &e : entries) {
    if (!has_temporary(e) && e.state != claimed)
      continue;
    if (e.state != claimed)
      ::unlink(e.written_path.c_str());
    if (is_kept(e.kind) && e.run != 0)
      ::unlink(e.final_name.c_str());
  }
  static const char message[] = "kelvorn: interrupted\n";
  static const char fail[] = "FAIL\n";
  ssize_t ignored = ::write(STDOUT_FILENO, message, sizeof message - 1);
  ignored = ::write(STDERR_FILENO, fail, sizeof fail - 1);
  (void)ignored;
  ::_exit(128 + signal);
}

} // namespace

namespace output_files {

std::string name(const Settings &settings, const std::string &suffix) {
  return settings.output_path(suffix);
}

size_t create(const std::string &final_name, OutputKind kind, int &fd) {
  SignalHold hold;
  entries.push_back(Entry{final_name, final_name, kind, current_run, writing});
  Entry &e = entries.back();
  fd = create_file(e);
  if (fd < 0) {
    const int saved = errno;
    e.written_path = final_name;
    e.state = unopened;
    errno = saved;
  }
  return entries.size() - 1;
}

bool claim(const std::string &final_name) {
  SignalHold hold;
  entries.push_back(
      Entry{final_name, final_name, OutputKind::result, current_run, claimed});
  return !is_directory(final_name);
}

void disown(const std::string &final_name) {
  SignalHold hold;
  entries.push_back(
      Entry{final_name, final_name, OutputKind::result, current_run, disowned});
}

std::string where(const std::string &final_name) {
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i].final_name == final_name && entries[i].state != claimed &&
        entries[i].state != disowned)
      return entries[i].state == committed ? final_name : entries[i].written_path;
  return final_name;
}

static const std::string no_name;

const std::string &written_path(size_t slot) {
  return slot == no_slot ? no_name : entries[slot].written_path;
}

const std::string &final_name(size_t slot) {
  return slot == no_slot ? no_name : entries[slot].final_name;
}

void closed(size_t slot, bool complete) {
  SignalHold hold;
  Entry &e = entries[slot];
  if (e.state != writing)
    return;
  e.state = complete ? closed_complete : closed_incomplete;
  if (e.run != 0 || !is_kept(e.kind))
    return;
  if (!complete || !put_into_place(e))
    remove_entry(e);
}

void remove(size_t slot) {
  SignalHold hold;
  remove_entry(entries[slot]);
}

void handle_signals() {
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_mask = handled_set();
  for (int s : handled_signals) {
    struct sigaction old;
    // A signal ignored from the start (nohup, a background job) stays so.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(s, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace output_files

/*------------------------------------------------------------------------*/

OutputRun::OutputRun() : id(next_run++), outer(current_run) { current_run = id; }

OutputRun::~OutputRun() {
  if (!settled)
    abandon(false);
  current_run = outer;
}

namespace {

// Calls `settle` for every output of the run that can end up under its
// final name, until it says false; the scratch and interim files are
// removed on the way, whatever the outcome.
template <class Settle> bool settle_outputs(unsigned run, Settle settle) {
  for (Entry &e : entries) {
    if (e.run != run)
      continue;
    if (!is_kept(e.kind))
      remove_entry(e);
    else if (!settle(e))
      return false;
  }
  return true;
}

} // namespace

bool OutputRun::commit(std::string &failed) {
  SignalHold hold;
  settled = settle_outputs(id, [&](Entry &e) {
    assert(e.state != writing && "every output is closed before the commit");
    if (e.state == claimed)
      e.state = removed; // written under an entry of its own
    if (e.state == disowned) {
      unlink_quietly(e.final_name);
      e.state = removed;
    }
    if (e.state == removed)
      return true;
    if (e.state == closed_complete && put_into_place(e))
      return true;
    failed = e.final_name;
    return false;
  });
  return settled;
}

void OutputRun::abandon(bool keep) {
  SignalHold hold;
  settled = true;
  settle_outputs(id, [&](Entry &e) {
    if (keep && e.kind == OutputKind::kept && e.state == closed_complete &&
        put_into_place(e))
      return true;
    remove_entry(e);
    unlink_quietly(e.final_name);
    return true;
  });
}
