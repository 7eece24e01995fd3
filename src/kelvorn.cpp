// Command line of kelvorn: reads the settings left to right, checks that the
// inputs can be opened, runs one translation and maps it to the exit status.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <unistd.h>

#include "input_source.h"
#include "output_guard.h"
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
// would pass for an empty proof or formula. A pipe or FIFO is not opened
// here: closing it again would cut off its writer.
static bool readable(const std::string &path) {
  if (path == "-")
    return true;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || std::filesystem::is_directory(status))
    return false;
  if (!std::filesystem::is_regular_file(status))
    return access(path.c_str(), R_OK) == 0;
  std::ifstream in(path);
  return static_cast<bool>(in);
}

// "cnf,rup,grat": the outputs to keep; 0 for a list that names something
// else or nothing.
static unsigned parse_outputs(const std::string &list) {
  static const struct {
    const char *name;
    OutputFile file;
  } names[] = {{"cnf", cnf_output},   {"rup", rup_output},   {"grat", grat_output},
               {"qrat", qrat_output}, {"cert", cert_output}, {"lrat", lrat_output},
               {"all", all_outputs}};
  unsigned outputs = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma - start);
    unsigned file = 0;
    for (const auto &entry : names)
      if (name == entry.name)
        file = entry.file;
    if (!file)
      return 0;
    outputs |= file;
    if (comma == std::string::npos)
      return outputs;
    start = comma + 1;
  }
}

// A positive decimal number of bytes up to 2^40, with no sign and nothing
// after it.
static bool parse_byte_count(const std::string &text, size_t &bytes) {
  if (text.empty() || text.size() > 13)
    return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > (uint64_t(1) << 40))
    return false;
  bytes = static_cast<size_t>(value);
  return true;
}

static int option_error(const std::string &message) {
  std::cout << "kelvorn ERROR: " << message << "\n" << HELP_MESSAGE << "\n";
  return 1;
}

static int access_error(const std::string &path) {
  std::cout << "kelvorn ERROR: Unable to access file " << path << "\n"
            << HELP_MESSAGE << "\n";
  return 1;
}

static int run(int argc, char **argv) {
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
    } else if (arg == "--max-line-length") {
      if (i + 1 == argc)
        return option_error(arg + " needs an argument");
      const std::string value = argv[++i];
      if (!parse_byte_count(value, settings.max_line_length))
        return option_error("--max-line-length takes a number of bytes from 1 to 2^40, "
                            "not " +
                            value);
    } else if (arg == "-o" || arg == "--outputs") {
      if (i + 1 == argc)
        return option_error(arg + " needs an argument");
      const std::string value = argv[++i];
      if (arg == "-o") {
        if (value.empty())
          return option_error("-o needs a non-empty prefix");
        settings.output_prefix = value;
      } else if (!(settings.outputs = parse_outputs(value))) {
        return option_error("--outputs takes a list of cnf, rup, grat, qrat, cert, lrat "
                            "(or all), separated by commas, not " +
                            value);
      }
    } else if (arg == "-" && (proof_file == "-" || formula_file == "-")) {
      return option_error("only one input can be read from standard input");
    } else if (arg == "--lrat") {
      settings.lrat = Settings::Lrat::text;
    } else if (arg == "--lrat-binary") {
      settings.lrat = Settings::Lrat::binary;
    } else if (arg == "--delete") {
      settings.deletions = true;
    } else if (arg == "--aiger" || arg == "--qdo") {
      if (i + 1 == argc || argv[i + 1][0] == '\0')
        return option_error(arg + " needs a file name");
      const std::string file = argv[++i];
      if (arg == "--aiger" && !has_suffix(file, ".aag") && !has_suffix(file, ".aig"))
        return option_error("the file name of --aiger must end in .aag or .aig, not " +
                            file);
      (arg == "--aiger" ? settings.aiger_file : settings.qdo_file) = file;
    } else if (arg.empty()) {
      std::cout << "kelvorn WARNING: Skipping empty argument at possition " << i << "\n";
    } else if (arg[0] == '-' && arg != "-") {
      std::cout << "kelvorn ERROR: Unknown option " << arg << "\n"
                << HELP_MESSAGE << "\n";
      return 1;
    } else if (proof_file.empty()) {
      proof_file = arg;
    } else {
      formula_file = arg;
    }
  }

  // "lrat" among the outputs asks for the LRAT proof as --lrat does, and
  // --lrat or --lrat-binary write it whatever the list says.
  if (settings.wants(lrat_output) && settings.lrat == Settings::Lrat::none)
    settings.lrat = Settings::Lrat::text;
  if (settings.lrat != Settings::Lrat::none)
    settings.outputs |= lrat_output;
  // Without an LRAT proof the deletions go into the .rup alone.
  if (settings.deletions && settings.lrat == Settings::Lrat::none &&
      !settings.wants(rup_output))
    return option_error("--delete writes its deletions into the LRAT proof and the .rup: "
                        "it needs --lrat, --lrat-binary or the output rup");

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
  // Outputs named after a pipe or a device would land beside it, in /dev
  // for standard input.
  if (settings.output_prefix.empty() &&
      (!is_regular_input(proof_file) || names_descriptor(proof_file))) {
    std::cout << "kelvorn ERROR: the proof " << proof_file
              << " is not a regular file: name the outputs with -o PREFIX\n";
    return 1;
  }
  const std::string special = output_not_a_file(settings);
  if (!special.empty()) {
    std::cout
        << "kelvorn ERROR: Output file " << special
        << " is not a regular file (a device, a pipe, a socket or a descriptor): the "
           "output would replace it\n";
    return 1;
  }
  const OutputClash clash = output_naming_an_input(settings);
  if (!clash.output.empty()) {
    std::cout << "kelvorn ERROR: Output file " << clash.output
              << " is the same file as the " << (clash.is_proof ? "proof " : "formula ")
              << clash.input << "\n";
    return 1;
  }
  const OutputPair pair = outputs_naming_one_file(settings);
  if (!pair.first.empty()) {
    std::cout << "kelvorn ERROR: Output file " << pair.second << " of "
              << pair.second_option << " is the same file as the output " << pair.first;
    if (pair.first_option)
      std::cout << " of " << pair.first_option;
    std::cout << "\n";
    return 1;
  }

  // The translator removes the outputs of a failed run itself; what is
  // caught here could only be thrown while it was being built.
  bool ok = false;
  try {
    ProofTranslator translator(settings);
    ok = translator.translate();
  } catch (const std::bad_alloc &) {
    std::cout << "ERROR: out of memory while setting up the outputs" << std::endl;
    std::cerr << "FAIL" << std::endl;
  }
  return ok ? 0 : 1;
}

// Standard output carries the verdict and every message. It is written
// through a buffer of its own that keeps the reason of the first failed
// write: a run whose text could not be written (a full disk, a device that
// fails) does not end with the status of success, whatever it wrote
// elsewhere. A reader of a pipe that went away is no such failure: before
// the outputs are committed SIGPIPE ends the run as interrupted, after it
// the outputs stand, and the reader has chosen not to read the rest.
class StandardOutput : public std::streambuf {
  char buffer[1 << 14];
  // A terminal shows each line when it is complete, as with stdio: the put
  // area stays empty there, and every byte passes through overflow().
  const bool by_line = isatty(STDOUT_FILENO) == 1;
  size_t held = 0; // bytes in the buffer when by_line
  int error = 0;   // of the first failed write
  // Descriptor 1 was closed when the run began; it now holds /dev/null.
  bool closed = false;

  bool drain() {
    const char *const end = by_line ? buffer + held : pptr();
    if (closed && end != buffer && !error)
      error = EBADF;
    for (const char *p = buffer; p < end && !error;) {
      const ssize_t n = ::write(STDOUT_FILENO, p, static_cast<size_t>(end - p));
      if (n >= 0)
        p += n;
      else if (errno != EINTR)
        error = errno;
    }
    held = 0;
    setp(buffer, by_line ? buffer : buffer + sizeof buffer);
    return !error;
  }

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return drain() ? traits_type::not_eof(c) : traits_type::eof();
    if (by_line) {
      buffer[held++] = traits_type::to_char_type(c);
      if (c != '\n' && held < sizeof buffer)
        return c;
      return drain() ? c : traits_type::eof();
    }
    if (!drain())
      return traits_type::eof();
    sputc(traits_type::to_char_type(c));
    return c;
  }
  int sync() override { return drain() ? 0 : -1; }

public:
  explicit StandardOutput(bool closed) : closed(closed) {
    setp(buffer, by_line ? buffer : buffer + sizeof buffer);
  }

  // The status of the run once everything is written: `status`, or 1 with
  // the reason on standard error.
  int finish(int status) {
    drain();
    if (!error || error == EPIPE)
      return status;
    std::cerr << "ERROR: cannot write to standard output: " << std::strerror(error)
              << std::endl;
    return 1;
  }
};

// A standard descriptor that is closed when the run begins would be the
// first file the run opens: the messages, or the reads of "-", would go to
// an output. Each closed one is taken by /dev/null first; true when
// standard output was closed.
static bool occupy_closed_standard_descriptors() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; fd++) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    const int taken = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (taken != fd) { // fd was the lowest free descriptor
      static const char message[] = "kelvorn ERROR: cannot open /dev/null\n";
      ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
      (void)ignored;
      ::_exit(1);
    }
    output_closed |= fd == STDOUT_FILENO;
  }
  return output_closed;
}

int main(int argc, char **argv) {
  StandardOutput standard_output(occupy_closed_standard_descriptors());
  output_files::handle_signals();
  std::streambuf *const stdio_buffer = std::cout.rdbuf(&standard_output);
  const int status = run(argc, argv);
  std::cout.flush();
  std::cout.rdbuf(stdio_buffer);
  return standard_output.finish(status);
}
