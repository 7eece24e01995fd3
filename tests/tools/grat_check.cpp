// grat_check: an independent checker for a DIMACS formula, its RUP lemmas and
// a binary GRAT proof. It knows nothing about how the files were produced;
// all it trusts is unit propagation.
//
//   grat_check FILE.cnf FILE.rup FILE.grat
//
// Prints "valid" (exit 0) or "invalid: <reason>" (exit 1); a usage or file
// error exits with 2.
//
// Clause ids: the i-th clause of the .cnf has id i, the k-th lemma of the
// .rup has id C + k (C = clause count of the .cnf); DRAT deletion lines
// ("d ...") in the .rup are passed over. The .grat file is a
// sequence of 32-bit little-endian values holding the item stream last value
// first, so the items are read from the end of the file towards its start:
//   6 ... 0                      RAT counts (must come first, contents ignored)
//   1 id ... 0                   each clause unit at top level; its literal is assigned
//   2 id ... 0                   deletion
//   3 lemma hint ... 0 conflict  RUP lemma: the next .rup lemma, in order
//   5 id                         final conflict, falsified at top level, last item
//
// Everything is held in flat arrays (all literals in one vector, offsets per
// clause) and the files are read in one piece each, so that formulas with
// millions of clauses and proofs of hundreds of MB check quickly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Invalid {
  std::string reason;
};

[[noreturn]] void fail(const std::string &reason) { throw Invalid{reason}; }

std::string num(int64_t v) { return std::to_string(v); }

bool read_file(const char *path, std::vector<char> &data) {
  FILE *f = std::fopen(path, "rb");
  if (!f)
    return false;
  data.clear();
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0)
      data.reserve(static_cast<size_t>(size));
    std::fseek(f, 0, SEEK_SET);
  }
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    data.insert(data.end(), chunk, chunk + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Token reader for DIMACS text: tracks the line so that errors can name it
// and so that 'c' is taken as a comment only at the start of a line.
class TextReader {
public:
  TextReader(const std::vector<char> &data, const char *name)
      : p(data.data()), end(data.data() + data.size()), name(name) {}

  // Skips white space; returns false at the end of the input.
  bool skip_space() {
    while (p < end) {
      char c = *p;
      if (c == '\n') {
        line++;
        at_line_start = true;
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') {
        return true;
      }
      p++;
    }
    return false;
  }

  bool line_start() const { return at_line_start; }
  char peek() const { return *p; }

  void skip_line() {
    while (p < end && *p != '\n')
      p++;
  }

  // Reads a signed 32-bit decimal number at the cursor (after skip_space).
  int32_t read_int() {
    at_line_start = false;
    bool negative = false;
    if (*p == '-') {
      negative = true;
      p++;
    }
    if (p == end || *p < '0' || *p > '9')
      error("expected a number");
    int64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      v = v * 10 + (*p - '0');
      if (v > INT32_MAX)
        error("number out of range");
      p++;
    }
    if (p < end && !is_space(*p))
      error("unexpected character after a number");
    return static_cast<int32_t>(negative ? -v : v);
  }

  // Reads the word at the cursor (letters only).
  std::string read_word() {
    at_line_start = false;
    std::string w;
    while (p < end && !is_space(*p))
      w += *p++;
    return w;
  }

  // The rest of the current line must be blank.
  void expect_line_end() {
    while (p < end && *p != '\n') {
      if (!is_space(*p))
        error("unexpected text at the end of the line");
      p++;
    }
  }

  [[noreturn]] void error(const std::string &what) const {
    fail(std::string(name) + " line " + num(line) + ": " + what);
  }

private:
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  }

  const char *p, *end;
  const char *name;
  int64_t line = 1;
  bool at_line_start = true;
};

class Checker {
public:
  void read_formula(const std::vector<char> &data);
  void read_lemmas(const std::vector<char> &data);
  void check_proof(const std::vector<char> &data);

private:
  // --- clause store --------------------------------------------------------
  void add_literal(TextReader &in, int32_t lit) {
    int64_t var = lit < 0 ? -static_cast<int64_t>(lit) : lit;
    if (var > num_vars)
      in.error("variable " + num(var) + " exceeds the variable count " + num(num_vars));
    literals.push_back(lit);
  }
  void close_clause() { offsets.push_back(literals.size()); }
  // One token of a clause list: 0 ends the clause, anything else joins it.
  // Returns whether a clause is left open.
  bool take_token(TextReader &in, int32_t lit) {
    if (lit == 0) {
      close_clause();
      return false;
    }
    add_literal(in, lit);
    return true;
  }
  size_t clause_count() const { return offsets.size() - 1; }
  const int32_t *clause_begin(int64_t id) const {
    return literals.data() + offsets[id - 1];
  }
  const int32_t *clause_end(int64_t id) const { return literals.data() + offsets[id]; }

  // --- assignment ----------------------------------------------------------
  int value(int32_t lit) const {
    return lit > 0 ? assignment[lit] : -assignment[-static_cast<int64_t>(lit)];
  }
  void assign(int32_t lit) {
    if (lit > 0)
      assignment[lit] = 1;
    else
      assignment[-static_cast<int64_t>(lit)] = -1;
    trail.push_back(lit);
  }
  void backtrack(size_t level) {
    while (trail.size() > level) {
      int32_t lit = trail.back();
      trail.pop_back();
      assignment[lit > 0 ? lit : -static_cast<int64_t>(lit)] = 0;
    }
  }

  // --- proof stream (read from the end of the file) ------------------------
  bool more() const { return cursor > 0; }
  int32_t next_value(const char *what) {
    if (cursor == 0)
      fail("truncated item: missing " + std::string(what));
    cursor--;
    const unsigned char *b = grat + 4 * cursor;
    uint32_t u = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                 static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    position++;
    return static_cast<int32_t>(u);
  }
  std::string at() const { return " (item at value " + num(item_position) + ")"; }

  void require_live(int32_t id, const char *role);
  void propagate_unit(int32_t id, const char *role);
  bool falsified(int32_t id) const;

  void unit_item();
  void deletion_item();
  void lemma_item();
  void conflict_item();

  enum Status : uint8_t { PENDING = 0, LIVE = 1, DELETED = 2 };

  int64_t num_vars = 0;
  int64_t formula_clauses = 0;
  int64_t lemma_count = 0;
  int64_t lemmas_added = 0;
  std::vector<int32_t> literals;
  std::vector<uint64_t> offsets{0};
  std::vector<uint8_t> status;
  std::vector<int8_t> assignment;
  std::vector<int32_t> trail;

  const unsigned char *grat = nullptr;
  size_t cursor = 0;    // values not yet read; the next one is at cursor - 1
  int64_t position = 0; // values read so far, for messages
  int64_t item_position = 0;
};

void Checker::read_formula(const std::vector<char> &data) {
  TextReader in(data, "cnf");
  bool have_header = false;
  bool open_clause = false;
  int64_t declared = 0;
  while (in.skip_space()) {
    if (in.line_start() && in.peek() == 'c') {
      in.skip_line();
      continue;
    }
    if (in.line_start() && in.peek() == 'p') {
      if (have_header)
        in.error("second problem line");
      if (open_clause || clause_count() > 0)
        in.error("problem line after clauses");
      in.read_word();
      if (!in.skip_space() || in.read_word() != "cnf")
        in.error("expected 'p cnf'");
      if (!in.skip_space())
        in.error("missing variable count");
      num_vars = in.read_int();
      if (!in.skip_space())
        in.error("missing clause count");
      declared = in.read_int();
      if (num_vars < 0 || declared < 0)
        in.error("negative count in the problem line");
      in.expect_line_end();
      have_header = true;
      assignment.assign(static_cast<size_t>(num_vars) + 1, 0);
      continue;
    }
    if (!have_header)
      in.error("clause before the problem line");
    open_clause = take_token(in, in.read_int());
  }
  if (!have_header)
    fail("cnf: no problem line");
  if (open_clause)
    fail("cnf: last clause not terminated by 0");
  formula_clauses = static_cast<int64_t>(clause_count());
  if (formula_clauses != declared)
    fail("cnf: problem line declares " + num(declared) + " clauses, file holds " +
         num(formula_clauses));
}

void Checker::read_lemmas(const std::vector<char> &data) {
  TextReader in(data, "rup");
  bool open_clause = false;
  while (in.skip_space()) {
    // A DRAT deletion line ("d l1 ... 0") is no lemma; GRAT deletions are
    // items of the proof.
    if (in.line_start() && !open_clause && in.peek() == 'd') {
      in.skip_line();
      continue;
    }
    open_clause = take_token(in, in.read_int());
  }
  if (open_clause)
    fail("rup: last lemma not terminated by 0");
  lemma_count = static_cast<int64_t>(clause_count()) - formula_clauses;
  if (static_cast<int64_t>(clause_count()) > INT32_MAX)
    fail("too many clauses for 32-bit clause ids");
  status.assign(clause_count() + 1, PENDING);
  for (int64_t id = 1; id <= formula_clauses; id++)
    status[id] = LIVE;
}

void Checker::require_live(int32_t id, const char *role) {
  if (id <= 0)
    fail(std::string(role) + " refers to clause " + num(id) + at());
  if (static_cast<size_t>(id) > clause_count())
    fail(std::string(role) + " refers to clause " + num(id) + ", which does not exist" +
         at());
  if (status[id] == PENDING)
    fail(std::string(role) + " refers to lemma " + num(id) + " before it was added" +
         at());
  if (status[id] == DELETED)
    fail(std::string(role) + " refers to clause " + num(id) + ", which was deleted" +
         at());
}

// The clause must have all literals false but one unassigned (which may
// occur several times); that literal becomes true.
void Checker::propagate_unit(int32_t id, const char *role) {
  require_live(id, role);
  int32_t unit = 0;
  for (const int32_t *l = clause_begin(id), *e = clause_end(id); l != e; ++l) {
    int v = value(*l);
    if (v > 0)
      fail(std::string(role) + " " + num(id) + " is satisfied, not unit" + at());
    if (v == 0) {
      if (unit != 0 && unit != *l)
        fail(std::string(role) + " " + num(id) + " has two unassigned literals" + at());
      unit = *l;
    }
  }
  if (unit == 0)
    fail(std::string(role) + " " + num(id) + " is falsified, not unit" + at());
  assign(unit);
}

bool Checker::falsified(int32_t id) const {
  for (const int32_t *l = clause_begin(id), *e = clause_end(id); l != e; ++l)
    if (value(*l) >= 0)
      return false;
  return true;
}

void Checker::unit_item() {
  for (int32_t id; (id = next_value("0 ending the unit item")) != 0;)
    propagate_unit(id, "unit clause");
}

void Checker::deletion_item() {
  for (int32_t id; (id = next_value("0 ending the deletion item")) != 0;) {
    require_live(id, "deletion");
    status[id] = DELETED;
  }
}

void Checker::lemma_item() {
  int32_t lemma = next_value("lemma id");
  int64_t expected = formula_clauses + lemmas_added + 1;
  if (lemmas_added >= lemma_count)
    fail("lemma item " + num(lemma) + " but all " + num(lemma_count) +
         " lemmas of the rup file were already added" + at());
  if (lemma != expected)
    fail("lemma item names clause " + num(lemma) + ", expected the next lemma " +
         num(expected) + at());
  size_t top_level = trail.size();
  for (const int32_t *l = clause_begin(lemma), *e = clause_end(lemma); l != e; ++l)
    if (value(*l) == 0)
      assign(-*l);
  for (int32_t id; (id = next_value("0 ending the hints")) != 0;)
    propagate_unit(id, "hint");
  int32_t conflict = next_value("conflict clause");
  require_live(conflict, "conflict");
  if (!falsified(conflict))
    fail("conflict clause " + num(conflict) + " of lemma " + num(lemma) +
         " is not falsified" + at());
  backtrack(top_level);
  status[lemma] = LIVE;
  lemmas_added++;
}

void Checker::conflict_item() {
  int32_t id = next_value("conflict id");
  require_live(id, "final conflict");
  if (!falsified(id))
    fail("final conflict clause " + num(id) + " is not falsified at top level" + at());
  if (more())
    fail("data after the final conflict" + at());
}

void Checker::check_proof(const std::vector<char> &data) {
  if (data.size() % 4 != 0)
    fail("grat: size " + num(static_cast<int64_t>(data.size())) +
         " is not a multiple of 4");
  grat = reinterpret_cast<const unsigned char *>(data.data());
  cursor = data.size() / 4;
  if (!more())
    fail("grat: empty proof");
  bool first = true;
  while (more()) {
    item_position = position;
    int32_t code = next_value("item code");
    if (first && code != 6)
      fail("the proof does not start with the RAT-counts item" + at());
    switch (code) {
    case 6:
      if (!first)
        fail("RAT-counts item after the start" + at());
      while (next_value("0 ending the RAT counts") != 0) {
      }
      break;
    case 1:
      unit_item();
      break;
    case 2:
      deletion_item();
      break;
    case 3:
      lemma_item();
      break;
    case 5:
      conflict_item();
      return;
    default:
      fail("unknown item code " + num(code) + at());
    }
    first = false;
  }
  fail("missing conflict item");
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: grat_check FILE.cnf FILE.rup FILE.grat\n");
    return 2;
  }
  std::vector<char> cnf, rup, grat;
  for (int i = 1; i <= 3; i++) {
    std::vector<char> &target = i == 1 ? cnf : i == 2 ? rup : grat;
    if (!read_file(argv[i], target)) {
      std::fprintf(stderr, "grat_check: cannot read %s\n", argv[i]);
      return 2;
    }
  }
  try {
    Checker checker;
    checker.read_formula(cnf);
    std::vector<char>().swap(cnf);
    checker.read_lemmas(rup);
    std::vector<char>().swap(rup);
    checker.check_proof(grat);
  } catch (const Invalid &e) {
    std::printf("invalid: %s\n", e.reason.c_str());
    return 1;
  }
  std::printf("valid\n");
  return 0;
}
