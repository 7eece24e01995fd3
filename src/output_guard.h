// Outputs that would overwrite an input. Every output of a run is named
// after the proof (or the -o prefix); a file of that name may be the proof or the formula
// itself (`kelvorn p.qrp p.qrp.cnf`), a hard link to one, or a symbolic link
// left pointing at one. Writing it would destroy an input that is still
// being read, and the clean-up after a failure would remove it.
#pragma once

#include <string>

#include "settings.h"

struct OutputClash {
  std::string output; // the output's path; empty when there is no clash
  std::string input;  // the input it names
  bool is_proof = false;
};

// The first output of a run with these settings that names the same file
// as one of its inputs: the fixed outputs (.rup .qrat .grat .cert .cnf,
// and .lrat with an LRAT proof), and the files that a run may write under numbered names
// (the GRAT spill files .grat<n>, and with --core the core files .core.<id>). Asked
// before any output is opened, it touches nothing.
OutputClash output_naming_an_input(const Settings &settings);

// The first two outputs of a run that name one file: --aiger and --qdo
// against each other and against the outputs named after the prefix (.rup
// .qrat .grat .cert .cnf, .lrat, the spill files .grat<n> and with --core
// the core files .core.<id>). Both would be written, and the one renamed
// into place last would stand for both. Names are compared with their
// directories resolved, existing files also by identity; like
// output_naming_an_input it touches nothing. Empty names when there is no
// such pair.
struct OutputPair {
  std::string first, second;
  const char *first_option = nullptr;  // "--aiger", or null for a prefix output
  const char *second_option = nullptr; // "--aiger" or "--qdo"
};
OutputPair outputs_naming_one_file(const Settings &settings);

// Whether the path names an open descriptor (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N, or a link to one): it stands for whatever the
// descriptor is, also a regular file.
bool names_descriptor(const std::string &path);

// The first output of a run whose name holds something other than a
// regular file: a device, a FIFO or a socket (also behind a symbolic link),
// or a descriptor's name. An output is written under a temporary name and
// renamed into place, so it would replace the node or the link (as root
// `--qdo /dev/null` replaced /dev/null) instead of writing into it; and a
// left-out output's name is cleared at the end. Empty when there is none;
// touches nothing.
std::string output_not_a_file(const Settings &settings);
