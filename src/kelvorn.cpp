// Command line of kelvorn: reads the settings left to right, checks that the
// inputs can be opened, runs one translation and maps it to the exit status.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "proof_translator.h"

static const std::string HELP_MESSAGE =
    "USAGE: kelvorn [-v[v[v]]] [-q] [--core] qrp [qdimacs]\n"
    "\t\t\n"
    "\t\t-v       increases verbosity\n"
    "\t\t-q       turns off all output\n"
    "\t\t--core   extracts the core proof into <qrp>.core\n"
    "\t\t\n"
    "\t\tif no qrp file is given, it is assumed that qrp=<qdimacs>.qrp";

// The number of letters v in "-v...v", 0 for anything else.
int increase_verbosity_from_param(const std::string &arg) {
  if (arg.size() < 2 || arg[0] != '-')
    return 0;
  for (size_t i = 1; i < arg.size(); i++)
    if (arg[i] != 'v')
      return 0;
  return static_cast<int>(arg.size() - 1);
}

// A directory opens like a file on some systems but yields no line: it
// would pass for an empty proof or formula.
static bool readable(const std::string &path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    return false;
  std::ifstream in(path);
  return static_cast<bool>(in);
}

static int access_error(const std::string &path) {
  std::cout << "kelvorn ERROR: Unable to access file " << path << "\n"
            << HELP_MESSAGE << "\n";
  return 1;
}

int main(int argc, char **argv) {
  Settings settings;
  std::string &proof_file = settings.proof_file, &formula_file = settings.formula_file;
  int &verbosity = settings.verbosity;
  bool &extract_core = settings.extract_core, &aig_strategy = settings.aig_strategy;

  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (int v = increase_verbosity_from_param(arg)) {
      verbosity += v;
      continue;
    }
    if (arg == "-h") {
      std::cout << HELP_MESSAGE << "\n";
      return 0;
    }
    if (arg == "-q") {
      verbosity = -1;
    } else if (arg == "--core") {
      extract_core = true;
    } else if (arg == "--aig-strategy" || arg == "-a") {
      aig_strategy = true;
    } else if (arg.empty()) {
      std::cout << "kelvorn WARNING: Skipping empty argument at possition " << i << "\n";
    } else if (arg[0] == '-') {
      std::cout << "kelvorn ERROR: Unknown option " << arg << "\n"
                << HELP_MESSAGE << "\n";
      return 1;
    } else if (proof_file.empty()) {
      proof_file = arg;
    } else {
      formula_file = arg;
    }
  }

  if (formula_file.empty())
    std::cout << "kelvorn WARNING: No formula file, will check the proof for "
                 "internal consistency\n";
  else if (!readable(formula_file))
    return access_error(formula_file);

  if (proof_file.empty()) {
    std::cout << "kelvorn ERROR: no proof given.\n";
    return 1;
  }
  if (!readable(proof_file))
    return access_error(proof_file);

  bool ok;
  {
    ProofTranslator translator(settings);
    ok = translator.translate();
    // remove() would also take away an empty directory that stood in the
    // way of an output.
    if (!ok)
      for (const char *suffix : {".rup", ".grat", ".cert"}) {
        const std::string output = proof_file + suffix;
        std::error_code error;
        if (!std::filesystem::is_directory(output, error))
          std::remove(output.c_str());
      }
  }
  std::cout.flush();
  return ok ? 0 : 1;
}
