// libFuzzer target: one whole translation of a fuzzed proof and formula.
//
// Input layout:
//
//   OPTIONS PROOF [ '\0' FORMULA ]
//
// OPTIONS is one byte: bit 0 names a formula file (else the proof is checked
// on its own), bit 1 is --core, bit 2 the AND-gate certificate writer,
// (bits 3..5) % 5 - 1 the verbosity (-1 .. 3), and bit 6 makes the GRAT
// buffer spill to disk after every line that leaves more than 64 values in
// it (the tool spills at 10000000); bit 7 writes the certificate as an
// AIGER circuit (--aiger), whose dependency check then judges every
// successful translation too. The proof format comes from
// the proof's own header, as in the tool. The files are written into a
// private temporary directory that is emptied after every input.
//
// When a translation reports success, its .cnf, .rup and .grat files must be
// accepted by the independent checker (linked in from tests/tools); an
// accepted proof that does not check aborts, so that libFuzzer records it,
// and so does any run that reports an internal error (a certificate function
// that reads a later variable is one).
// Outputs with more than 2^24 variables are not checked.
//
// The tool's messages (standard output, and "FAIL" on std::cerr) are
// discarded unless KELVORN_FUZZ_STDOUT is set in the environment; the
// sanitizers and libFuzzer report on file descriptor 2 all the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "proof_translator.h"

int grat_check_main(int argc, char **argv);

namespace {

std::string work_dir;

// Swallows whatever std::cerr is given.
class NullBuffer : public std::streambuf {
protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
};
NullBuffer null_buffer;

void remove_work_dir() {
  std::error_code ec;
  if (!work_dir.empty())
    std::filesystem::remove_all(work_dir, ec);
}

void clear_work_dir() {
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(work_dir, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

void write_file(const std::string &path, const uint8_t *data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// The checker keeps arrays over all variables of the .cnf; a tiny input may
// name a variable near 2^31, and the checker would need gigabytes for it.
bool checkable(const std::string &cnf) {
  std::ifstream in(cnf);
  std::string p, format;
  long long variables = 0;
  in >> p >> format >> variables;
  return variables <= (1 << 24);
}

bool outputs_check(const std::string &proof) {
  std::string cnf = proof + ".cnf", rup = proof + ".rup", grat = proof + ".grat";
  if (!checkable(cnf))
    return true;
  char *argv[] = {const_cast<char *>("grat_check"), &cnf[0], &rup[0], &grat[0], nullptr};
  return grat_check_main(4, argv) == 0;
}

} // namespace

// The directory lies under $TMPDIR (else /tmp); a crashing input leaves it
// behind, so scripts/fuzz.sh points TMPDIR at a directory of its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvorn-fuzz-XXXXXX";
  const char *dir = mkdtemp(&templ[0]);
  if (!dir) {
    std::perror("mkdtemp");
    std::abort();
  }
  work_dir = dir;
  std::atexit(remove_work_dir);
  if (!std::getenv("KELVORN_FUZZ_STDOUT")) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
    std::cerr.rdbuf(&null_buffer);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t options = data[0];
  data++, size--;
  const uint8_t *separator = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  const size_t proof_size = separator ? static_cast<size_t>(separator - data) : size;

  const std::string proof = work_dir + "/p", formula = work_dir + "/f";
  write_file(proof, data, proof_size);
  const bool formula_given = options & 1;
  if (formula_given) {
    const size_t skip = separator ? proof_size + 1 : size;
    write_file(formula, data + skip, size - skip);
  }
  Settings settings;
  settings.proof_file = proof;
  if (formula_given)
    settings.formula_file = formula;
  settings.extract_core = options & 2;
  settings.aig_strategy = options & 4;
  settings.verbosity = ((options >> 3) & 7) % 5 - 1;
  if (options & 128)
    settings.aiger_file = work_dir + "/c.aag";

  bool ok;
  {
    ProofTranslator translator(settings);
    if (options & 64)
      translator.grat.buffer_limit = 64;
    ok = translator.translate();
    if (translator.internal_fault) {
      std::fprintf(stderr, "kelvorn broke an invariant of its own\n");
      std::abort();
    }
  }
  std::cout.flush();
  if (ok && !outputs_check(proof)) {
    std::fprintf(stderr, "kelvorn accepted a proof whose outputs do not check\n");
    std::abort();
  }
  clear_work_dir();
  return 0;
}
