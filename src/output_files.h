// Every file kelvorn writes is named, created, put into place and removed
// here, so that an output appears complete or not at all.
//
// An output is written under a temporary name in the directory of its final
// name (".<name>.<pid>.<n>.tmp") and renamed into place only when the whole
// run succeeds; a run that fails, runs out of memory or is interrupted by a
// signal removes the temporary files, and with them any file an earlier run
// left under the final names, so that no file named like an output stands
// beside a failed run. The rename replaces a symbolic link at the final name
// instead of writing through it. Scratch files (the GRAT spill files) are
// written under their own names and removed after use, whatever the outcome.
//
// The outputs of one run are tied together by an OutputRun, the first
// member of the translator: outputs created while it is the current run are
// committed or abandoned together. An output created outside any run (a
// writer used on its own) is put into place as soon as it is closed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Settings;

enum class OutputKind {
  result,  // removed when the run fails
  kept,    // put into place also after a failed translation (.qrat, core files)
  scratch, // written under its own name, removed when no longer needed
  interim  // made only for another output (a certificate for the .cnf alone):
           // written under a temporary name like the others, never kept
};

namespace output_files {

// The name of the output with this suffix (".rup", ".core.7", ...).
std::string name(const Settings &settings, const std::string &suffix);

// The slot of an output that has no file (one made but not kept); its
// names are empty.
constexpr size_t no_slot = ~size_t(0);

// Creates the file behind a new output and returns its slot; `fd` is the
// open descriptor, -1 when the file could not be created (errno tells why).
// A directory at the final name fails at once rather than at the rename.
size_t create(const std::string &final_name, OutputKind kind, int &fd);
// A name the run writes only near its end (.grat, .cnf): a failed run
// removes a file an earlier run left there, as it does for the others.
// False when a directory stands at the name.
bool claim(const std::string &final_name);
// A name of the run's output set that this run does not write (--outputs
// left it out): the file an earlier run left there is removed when the run
// ends, committed or not, so that it does not pass for an output of this
// run beside the ones that are.
void disown(const std::string &final_name);
// Where the output of that name is now: its temporary file until the run
// commits it (for tests that look at outputs of a run in progress).
std::string where(const std::string &final_name);
// Where the bytes of the output are written until it is committed.
const std::string &written_path(size_t slot);
const std::string &final_name(size_t slot);
// The writer has closed the file; `complete` tells whether every write
// succeeded. Outside a run this commits (or, incomplete, removes) at once.
void closed(size_t slot, bool complete);
// Removes a scratch file, or the temporary file of an output.
void remove(size_t slot);

// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every temporary and scratch
// file and end the process with status 128 + the signal ("kelvorn:
// interrupted"); SIGXFSZ is ignored, so that a file-size limit makes the
// write fail and the run report it.
void handle_signals();

} // namespace output_files

class OutputRun {
  unsigned id;
  unsigned outer;       // the run that was current before this one
  bool settled = false; // committed or abandoned

public:
  OutputRun();
  ~OutputRun(); // abandons whatever was not committed
  OutputRun(const OutputRun &) = delete;
  OutputRun &operator=(const OutputRun &) = delete;

  // Renames every output of the run into place, all of them with signals
  // held back. On failure, `failed` names the output that could not be
  // written or renamed, and the caller abandons the run.
  bool commit(std::string &failed);
  // Removes the run's temporary files and the files at their final names;
  // after a failed translation (`keep`) the kept outputs are committed
  // instead, when they were written completely.
  void abandon(bool keep);
};
