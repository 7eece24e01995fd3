// Outputs that name an input, by file identity (device and inode, links
// followed), not by spelling.
#include "output_guard.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool all_digits(const std::string &s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// Whether `name` (a file name without directory) is `stem` followed by one
// of the numbered suffixes ".grat<n>" or (with core files) ".core.<n>".
bool numbered_output_name(const std::string &name, const std::string &stem, bool cores) {
  if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0)
    return false;
  const std::string rest = name.substr(stem.size());
  for (const char *suffix : {".grat", ".core."}) {
    const std::string s = suffix;
    if (s == ".core." && !cores)
      continue;
    if (rest.size() > s.size() && rest.compare(0, s.size(), s) == 0 &&
        all_digits(rest.substr(s.size())))
      return true;
  }
  return false;
}

// The name with its directory resolved (links followed, "." and ".."
// gone), the file name itself as written: a link at an output's name is
// replaced by the output, not followed.
fs::path resolved_name(const std::string &name) {
  const fs::path path(name);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(dir, error), error);
  if (error)
    resolved = fs::absolute(dir, error).lexically_normal();
  return resolved / path.filename();
}

bool same_file(const std::string &a, const std::string &b) {
  if (resolved_name(a) == resolved_name(b))
    return true;
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

bool is_special(fs::file_status status) {
  return fs::is_character_file(status) || fs::is_block_file(status) ||
         fs::is_fifo(status) || fs::is_socket(status);
}

// The outputs named after the prefix, also those --outputs leaves out:
// they may still be written under a temporary name and removed at the end.
std::vector<std::string> prefix_outputs(const Settings &settings) {
  std::vector<std::string> outputs;
  for (const char *suffix : {".rup", ".qrat", ".grat", ".cert", ".cnf"})
    outputs.push_back(settings.output_path(suffix));
  if (settings.lrat != Settings::Lrat::none)
    outputs.push_back(settings.output_path(".lrat"));
  return outputs;
}

} // namespace

bool names_descriptor(const std::string &path) {
  std::error_code error;
  fs::path p = path;
  for (int links = 0; links < 40; links++) {
    p = fs::absolute(p, error).lexically_normal();
    const fs::path dir = p.parent_path();
    if (dir == "/dev/fd" ||
        (dir.filename() == "fd" && dir.parent_path().parent_path() == "/proc"))
      return true;
    if (!fs::is_symlink(p, error))
      return false;
    const fs::path target = fs::read_symlink(p, error);
    p = target.is_absolute() ? target : dir / target;
  }
  return false;
}

std::string output_not_a_file(const Settings &settings) {
  std::vector<std::string> outputs = prefix_outputs(settings);
  for (const std::string *named : {&settings.aiger_file, &settings.qdo_file})
    if (!named->empty())
      outputs.push_back(*named);
  for (const std::string &output : outputs) {
    std::error_code error;
    if (is_special(fs::symlink_status(output, error)) ||
        is_special(fs::status(output, error)) || names_descriptor(output))
      return output;
  }
  return {};
}

OutputPair outputs_naming_one_file(const Settings &settings) {
  const std::vector<std::string> fixed = prefix_outputs(settings);
  const fs::path prefix = resolved_name(settings.output_path(""));
  const std::string stem = prefix.filename().string();

  const std::pair<const std::string *, const char *> named[] = {
      {&settings.aiger_file, "--aiger"}, {&settings.qdo_file, "--qdo"}};
  for (size_t i = 0; i < 2; i++) {
    const auto [file, option] = named[i];
    if (file->empty())
      continue;
    for (size_t j = 0; j < i; j++)
      if (!named[j].first->empty() && same_file(*file, *named[j].first))
        return {*named[j].first, *file, named[j].second, option};
    for (const std::string &output : fixed)
      if (same_file(*file, output))
        return {output, *file, nullptr, option};
    const fs::path resolved = resolved_name(*file);
    if (resolved.parent_path() == prefix.parent_path() &&
        numbered_output_name(resolved.filename().string(), stem, settings.extract_core))
      return {settings.output_path(resolved.filename().string().substr(stem.size())),
              *file, nullptr, option};
  }
  return {};
}

OutputClash output_naming_an_input(const Settings &settings) {
  struct Input {
    const std::string *path;
    bool is_proof;
  };
  std::vector<Input> inputs{{&settings.proof_file, true}};
  if (!settings.formula_file.empty())
    inputs.push_back({&settings.formula_file, false});

  // An output that does not exist (or a link that points nowhere) names no
  // input: equivalent() then reports an error and false.
  auto clash_with = [&](const std::string &output) -> OutputClash {
    for (const Input &in : inputs) {
      std::error_code error;
      if (fs::equivalent(output, *in.path, error) && !error)
        return {output, *in.path, in.is_proof};
    }
    return {};
  };

  for (const std::string &output : prefix_outputs(settings)) {
    OutputClash clash = clash_with(output);
    if (!clash.output.empty())
      return clash;
  }

  for (const std::string *named : {&settings.aiger_file, &settings.qdo_file})
    if (!named->empty()) {
      OutputClash clash = clash_with(*named);
      if (!clash.output.empty())
        return clash;
    }

  // The numbered outputs cannot be listed in advance; the directory can.
  const fs::path prefix(settings.output_path(""));
  const std::string stem = prefix.filename().string();
  const fs::path dir = prefix.has_parent_path() ? prefix.parent_path() : fs::path(".");
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!numbered_output_name(name, stem, settings.extract_core))
      continue;
    OutputClash clash = clash_with((dir / name).string());
    if (!clash.output.empty()) {
      // Named as the run would name it.
      clash.output = settings.output_path(name.substr(stem.size()));
      return clash;
    }
  }
  return {};
}
