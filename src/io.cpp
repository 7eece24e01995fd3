// Reading the proof (header, prefix, DAG pass, single proof lines) and the
// QDIMACS formula, extracting the core, and assembling the .cnf file.
//
// Every line is parsed in place over one reused line buffer: the number
// conversions of number_parse.h stop at the first character that does not
// belong to a number and never read past the line.
#include <cassert>
#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>

#include "line_reader.h"
#include "number_format.h"
#include "number_parse.h"
#include "proof_translator.h"

/*------------------------------------------------------------------------*/
// Proof header and quantifier prefix.

bool ProofTranslator::skip_comments(std::istream &in) {
  std::string line;
  while (in.peek() == 'c')
    std::getline(in, line);
  if (in.peek() != 'p')
    return false;
  std::getline(in, line);
  // A core file is a trace of its own and needs the header to be read as one.
  if (extract_core)
    prefix_lines.push_back(line);
  return true;
}

std::streampos ProofTranslator::read_prefix(std::istream &in) {
  std::string line;
  int previous = 0;
  unsigned depth = 0;
  for (;;) {
    // Asked of the buffer, not the stream, so that a last prefix line without
    // a line end still yields the position of the (empty) body.
    std::streampos position = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    int letter = in.peek();
    if (letter != 'a' && letter != 'e')
      return position;
    if (letter != previous) {
      previous = letter;
      depth++;
    }
    std::getline(in, line);
    if (extract_core)
      prefix_lines.push_back(line);
    const char *p = line.data(), *end = p + line.size();
    p += line.size() < 2 ? line.size() : 2; // letter and separator
    int v;
    while (parse_int(p, end, v) && v != 0) {
      if (v > max_var)
        max_var = v;
      qdata &d = var_data[v];
      d.depth = depth;
      d.universal = letter == 'a';
    }
  }
}

bool ProofTranslator::is_SAT_proof(std::string &line) {
  for (char &c : line)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return line == "r sat";
}

/*------------------------------------------------------------------------*/
// First pass: parent ids and empty constraints, no literals.

namespace {

struct DagLine {
  uint32_t id = 0;
  int type = 0;          // Zorv only
  bool empty = false;    // no literals
  bool blank = false;    // white space only: no proof line
  bool repeated = false; // an earlier line has the same id
};

// The first " 0 " in [p, end), or null. Searching for the rarer '0' keeps
// the number of memchr calls per line low.
inline const char *find_zero_token(const char *p, const char *end) {
  if (end - p < 3)
    return nullptr;
  const char *q = p + 1;
  while (q + 1 < end) {
    q = static_cast<const char *>(std::memchr(q, '0', end - 1 - q));
    if (!q)
      return nullptr;
    if (q[-1] == ' ' && q[1] == ' ')
      return q - 1;
    q++;
  }
  return nullptr;
}

inline int magnitude_clamped(int lit) {
  return lit == INT_MIN ? INT_MAX : (lit < 0 ? -lit : lit);
}

// Parses one body line into its parent entry. Literals are skipped by the
// search for " 0 " unless `max_var` is given, in which case they are also
// scanned (as the second pass reads them) to raise it. Returns null for a
// line that parses, else what the line lacks: an id (none, 0, negative or
// beyond 32 bits) or, after the id, a number that opens the literal list
// and a " 0 " that ends a non-empty one. Without these checks a cut-off or
// garbled line would read as an empty constraint. A line of white space
// only is no proof line: it is marked blank and adds no entry.
const char *parse_dag_line(std::string_view line, bool zorv, ParentMap &parents,
                           std::vector<uint32_t> &scratch, int *max_var, DagLine &out) {
  const char *p = line.data(), *end = p + line.size();
  out = DagLine();
  if (skip_blanks(p, end) == end) {
    out.blank = true;
    return nullptr;
  }
  if (!parse_uint_in_line(p, end, out.id) || out.id == 0)
    return "a proof line id";
  ParentMap::Parents earlier;
  out.repeated = parents.find(out.id, earlier);
  if (zorv)
    parse_int(p, end, out.type);
  int lit = 0;
  if (!parse_int(p, end, lit)) {
    parents.assign(out.id, {}); // the line is known, its parents are not
    return "a 0 token";
  }
  if (lit == 0)
    out.empty = true;
  else {
    const char *zero = nullptr;
    if (max_var) {
      const char *q = p;
      int l = lit;
      do {
        int m = magnitude_clamped(l);
        if (m > *max_var)
          *max_var = m;
      } while (parse_int(q, end, l) && l != 0);
      // A scan ending on a bare "0" between blanks has found the first
      // " 0 ": any earlier one would have been a 0 token ending it.
      if (q - 1 > p && q < end && q[-1] == '0' && q[-2] == ' ' && *q == ' ')
        zero = q - 2;
    }
    if (!zero)
      zero = find_zero_token(p, end);
    if (!zero) {
      parents.assign(out.id, {}); // the line is known, its parents are not
      return "a 0 token";
    }
    p = zero + 3;
  }
  scratch.clear();
  uint32_t parent;
  while (parse_uint_in_line(p, end, parent) && parent != 0)
    scratch.push_back(parent);
  parents.assign(out.id, scratch);
  return nullptr;
}

void print_syntax_error(const char *format_name, const char *expected,
                        std::string_view line) {
  std::cout << format_name << " syntax error: expected " << expected
            << " (offending line shown below)\n"
            << line << '\n';
}

// Both passes key everything by the line id; a second line with the same id
// would take over the first one's parents and literals.
void print_repeated_id_error(const char *format_name, std::string_view line) {
  std::cout << format_name
            << " syntax error: line id used twice (offending line shown below)\n"
            << line << '\n';
}

} // namespace

// Ends at the result line, or at the end of the stream when the trace has
// none: then the last empty clause found stands, as if "r UNSAT" followed.
uint32_t ProofTranslator::parse_DAG_structure_QRP(std::istream &in, ParentMap &parents) {
  uint32_t empty_id = 0;
  LineReader reader(in);
  std::string_view line;
  std::vector<uint32_t> scratch;
  int *raise = formula_file.empty() ? &max_var : nullptr;
  DagLine parsed;
  for (;;) {
    int c = reader.peek();
    if (c == std::char_traits<char>::eof() || is_result_line_start(c))
      break;
    if (!reader.next(line))
      break;
    if (const char *expected =
            parse_dag_line(line, false, parents, scratch, raise, parsed)) {
      print_syntax_error("QRP", expected, line);
      return 0;
    }
    if (parsed.repeated) {
      print_repeated_id_error("QRP", line);
      return 0;
    }
    if (parsed.empty)
      empty_id = parsed.id;
  }
  if (empty_id == 0)
    std::cout << "Error: no empty constraint found\n";
  return empty_id;
}

std::vector<uint32_t> ProofTranslator::parse_DAG_structure_Zorv(std::istream &in,
                                                                ParentMap &parents) {
  std::vector<uint32_t> empty_ids;
  LineReader reader(in);
  std::string_view line;
  std::vector<uint32_t> scratch;
  int *raise = formula_file.empty() ? &max_var : nullptr;
  int last_type = 0;
  DagLine parsed;
  while (reader.next(line)) {
    if (const char *expected =
            parse_dag_line(line, true, parents, scratch, raise, parsed)) {
      print_syntax_error("Zorv-proof", expected, line);
      empty_ids.clear();
      return empty_ids;
    }
    if (parsed.repeated) {
      print_repeated_id_error("Zorv-proof", line);
      empty_ids.clear();
      return empty_ids;
    }
    if (parsed.empty) {
      empty_ids.push_back(parsed.id);
      last_type = parsed.type;
    }
  }
  sat_proof = last_type != 0;
  if (empty_ids.empty())
    std::cout << "Error: no empty constraint found\n";
  return empty_ids;
}

/*------------------------------------------------------------------------*/
// Second pass: one proof line with its literals.

namespace {

// Appends the literals up to the closing 0 (or the first non-number) and
// tells whether a 0 closed them. They are gathered on the stack first, so
// that a clause costs one allocation of exactly its size, or none in the
// room a released line left (see recycle): core clauses stay in memory until
// their last use, and growth by doubling would leave up to half of it
// unused. `increasing` tells whether the magnitudes of the literals read
// strictly increase: then they are canonical, negated or not.
bool read_literals(const char *&p, const char *end, std::vector<int> &lits,
                   bool &increasing) {
  assert(*end == '\n' || *end == '\0');
  constexpr size_t chunk = 256;
  int buffer[chunk];
  size_t n = 0;
  bool closed = false, in_order = true;
  uint32_t previous = 0;
  // The cursor and the order flag are locals kept in registers; the common
  // spelling gives the magnitude for the order test directly.
  const char *q = p;
  for (;;) {
    uint32_t m;
    bool negative;
    int lit;
    if (const char *after = number_parse_detail::short_signed_run(q, m, negative)) {
      q = after;
      lit = static_cast<int>(negative ? 0u - m : m);
    } else {
      // Through copies, so that the cursor and the literal of the common
      // path never have their address taken.
      const char *r = q;
      int other;
      if (!number_parse_detail::parse_other_int(r, end, other))
        break;
      q = r;
      lit = other;
      m = magnitude(lit);
    }
    if (m == 0) {
      closed = true;
      break;
    }
    in_order &= m > previous;
    previous = m;
    buffer[n++] = lit;
    if (n == chunk) {
      lits.insert(lits.end(), buffer, buffer + n);
      n = 0;
    }
  }
  lits.insert(lits.end(), buffer, buffer + n);
  p = q;
  increasing = in_order;
  return closed;
}

} // namespace

// The type number is read as a signed number, as the first pass reads it, so
// that both passes split every line alike.
uint32_t ProofTranslator::read_proof_line(std::string_view line, uint32_t &first_parent,
                                          std::vector<uint32_t> &more_parents,
                                          bool &is_term) {
  const char *rest;
  const uint32_t id = read_proof_line_head(line, rest, is_term);
  std::vector<int> &lits = clauses[id];
  lits.clear();
  read_proof_line_rest(line, rest, lits, first_parent, more_parents);
  return id;
}

uint32_t ProofTranslator::read_proof_line_head(std::string_view line, const char *&rest,
                                               bool &is_term) {
  const char *p = line.data(), *end = p + line.size();
  uint32_t id = 0;
  parse_uint_in_line(p, end, id);
  if (qrp_format)
    is_term = sat_proof;
  else {
    int type = 0;
    parse_int(p, end, type);
    is_term = type != 0;
  }
  rest = p;
  return id;
}

void ProofTranslator::read_proof_line_rest(std::string_view line, const char *rest,
                                           std::vector<int> &lits, uint32_t &first_parent,
                                           std::vector<uint32_t> &more_parents,
                                           bool *increasing) {
  const char *p = rest, *end = line.data() + line.size();
  const char *literals = p;
  bool in_order;
  const bool closed = read_literals(p, end, lits, in_order);
  if (increasing)
    *increasing = in_order;
  // The parents follow the first " 0 " after the first literal, where the
  // first pass found them. A literal list closed by a 0 between blanks ends
  // there; one cut short by a token that is no literal ends further on, and
  // reading the parents at that token would make the line an axiom.
  if (!lits.empty() && !(closed && p[-2] == ' ' && p < end && *p == ' ')) {
    int first;
    parse_int(literals, end, first);
    if (const char *zero = find_zero_token(literals, end))
      p = zero + 3;
  }
  first_parent = 0;
  parse_uint_in_line(p, end, first_parent);
  if (first_parent != 0) {
    uint32_t parent;
    while (parse_uint_in_line(p, end, parent) && parent != 0)
      more_parents.push_back(parent);
  }
}

// Whether [begin, end) is " l1 l2 ... lk" for the literals of a line as the
// writers spell them. A term line holds the negated literals of its
// constraint, but for its merged pairs -x x, which are the same pair either
// way; without pairs (`pairs` false) one loop negates them all.
bool ProofTranslator::spelled_as(const std::vector<int> &lits, bool is_term, bool pairs,
                                 const char *begin, const char *end) {
  if (predicted_text.size() < 12 * lits.size())
    predicted_text.resize(12 * lits.size());
  char *const text = predicted_text.data();
  char *d = text;
  const size_t count = lits.size();
  if (!is_term || !pairs) {
    const int sign = is_term ? -1 : 1;
    for (int lit : lits) {
      *d++ = ' ';
      d = format_int(d, sign * lit);
    }
  } else {
    for (size_t i = 0; i < count; i++) {
      int lit = -lits[i];
      if (lit > 0 && i + 1 < count && lits[i + 1] == lit) {
        *d++ = ' ';
        d = format_int(d, -lit);
        i++;
      }
      *d++ = ' ';
      d = format_int(d, lit);
    }
  }
  const size_t n = static_cast<size_t>(d - text);
  // (An empty text may have no buffer yet; memcmp must not see that.)
  return n == static_cast<size_t>(end - begin) &&
         (!n || std::memcmp(text, begin, n) == 0);
}

// Most lines of a proof are plain resolution steps: "id l1 .. lk 0 a b 0"
// where l1 .. lk is the union of the clauses of a and b without the pivot.
// Predicting that resolvent from the parents and comparing its text with
// the line's costs a fraction of reading the literals and checking the step.
// The split of the line is taken from its end; the literal text matches a
// predicted one only when it holds no 0 token, so whenever the line is taken
// that split is the one of its first " 0 ", which read_proof_line_rest
// would use. A line spelled otherwise (more blanks, a '+', leading zeros,
// literals out of order, anything after the last 0) is read the usual way.
bool ProofTranslator::read_plain_resolution_line(std::string_view line, const char *rest,
                                                 uint32_t id, bool is_term,
                                                 std::vector<int> &lits,
                                                 uint32_t &first_parent,
                                                 std::vector<uint32_t> &more_parents) {
  const char *const begin = rest, *const end = line.data() + line.size();
  // " 0 a b 0" at least, read backwards: the closing " 0", then the parents.
  const char *q = end;
  if (q - begin < 8 || q[-1] != '0' || q[-2] != ' ')
    return false;
  q -= 2;
  uint32_t parents[2];
  for (int k = 1; k >= 0; k--) {
    const char *const digits_end = q;
    uint32_t value = 0, scale = 1;
    while (digits_end - q < 9 && static_cast<unsigned char>(q[-1] - '0') <= 9) {
      value += static_cast<uint32_t>(q[-1] - '0') * scale;
      scale *= 10;
      q--;
    }
    if (q == digits_end || q - begin < 3 || q[-1] != ' ' || value == 0)
      return false;
    parents[k] = value;
    q--;
  }
  if (q[-1] != '0' || q[-2] != ' ')
    return false;
  const char *const literals_end = q - 2;

  const uint32_t left = parents[0], right = parents[1];
  if (left == id || right == id)
    return false; // not live: parents_are_live reports it
  const auto l = clauses.find(left), r = clauses.find(right);
  if (l == clauses.end() || r == clauses.end())
    return false;
  bool pairs;
  const int pivot =
      plain_resolvent(l->second, r->second, line_is_term(right), lits, pairs);
  if (!pivot || !spelled_as(lits, is_term, pairs, begin, literals_end)) {
    lits.clear(); // for the general reader, which appends
    return false;
  }
  first_parent = left;
  more_parents.push_back(right);
  checked_step = CheckedStep{left, right, id, pivot};
  return true;
}

/*------------------------------------------------------------------------*/
// QDIMACS formula.

namespace {

// Comments, the problem line and the prefix. The formula reader and the
// assembly skip exactly these lines, so that the clause lines the assembly
// copies are the clauses the matrix holds, one for one.
inline bool is_formula_header_line(const std::string &line) {
  if (line.empty())
    return false;
  char c = line[0];
  return c == 'c' || c == 'p' || c == 'a' || c == 'e';
}

// Reads lines up to the first clause line, which is left in `line`.
bool skip_formula_header(std::istream &in, std::string &line) {
  while (std::getline(in, line))
    if (!is_formula_header_line(line))
      return true;
  return false;
}

inline bool is_blank_line(const std::string &line) {
  const char *end = line.data() + line.size();
  return skip_blanks(line.data(), end) == end;
}

void read_clause_literals(const std::string &line, std::vector<int> &lits) {
  const char *p = line.data(), *end = p + line.size();
  bool increasing;
  read_literals(p, end, lits, increasing);
}

} // namespace

std::vector<std::vector<int>> ProofTranslator::read_qdimacs() {
  std::vector<std::vector<int>> result;
  std::ifstream in(formula_file);
  if (formula_file.empty() || !in.good()) {
    formula_given = false;
    return result;
  }
  std::string line;
  for (bool have = skip_formula_header(in, line); have;
       have = static_cast<bool>(std::getline(in, line))) {
    if (is_blank_line(line))
      continue;
    result.emplace_back();
    read_clause_literals(line, result.back());
  }
  return result;
}

/*------------------------------------------------------------------------*/
// Core extraction.

// The first walk needs no visited set of its own: a line is reached for the
// first time exactly when it gets its last-use entry. An axiom is counted
// when it is reached for the first time in any walk, so that a shared axiom
// counts once, as the assembly writes it once. Membership lists are only
// kept for the core files.
LastUseMap ProofTranslator::find_core(const std::vector<uint32_t> &empty_ids,
                                      ParentMap &parents) {
  LastUseMap last;
  // Walked from the empty constraints downwards, the map fills in
  // descending order; the ids of the parent table bound it.
  last.reserve_dense(parents.dense_extent());
  std::unordered_set<uint32_t> visited;
  struct Pending {
    uint32_t id;
    bool first_visit; // in no earlier walk
  };
  std::vector<Pending> stack;
  for (uint32_t walk = 0; walk < empty_ids.size(); walk++) {
    const uint32_t e = empty_ids[walk];
    bool start_made;
    last.emplace(e, start_made) = 0;
    const bool first_walk = walk == 0;
    if (!first_walk) {
      visited.clear();
      visited.insert(e);
    }
    stack.push_back({e, start_made});
    while (!stack.empty()) {
      const Pending n = stack.back();
      stack.pop_back();
      if (extract_core)
        core_membership[n.id].push_back(walk);
      ParentMap::Parents ps;
      if (!parents.find(n.id, ps))
        continue;
      for (uint32_t p : ps) {
        if (p == 0)
          continue;
        bool made;
        uint32_t &use = last.emplace(p, made);
        if (made || use < n.id)
          use = n.id;
        bool unvisited = first_walk ? made : visited.insert(p).second;
        if (unvisited)
          stack.push_back({p, made});
      }
      if (ps.empty() && n.first_visit)
        formula_clause_count++;
    }
  }
  parents.clear();
  return last;
}

/*------------------------------------------------------------------------*/
// Assembly of the .cnf file.

namespace {

// The clause count C of the problem line "p cnf V C" after the comments; 0
// when the certificate has none.
int read_certificate_clause_count(std::istream &cert) {
  std::string line;
  while (std::getline(cert, line)) {
    if (!line.empty() && line[0] == 'c')
      continue;
    const char *p = line.data(), *end = p + line.size();
    p += line.size() < 6 ? line.size() : 6;
    int variables = 0, count = 0;
    if (parse_int(p, end, variables))
      parse_int(p, end, count);
    return count;
  }
  return 0;
}

// A clause line that any DIMACS reader takes for the clause the matrix holds:
// numbers in range, separated by blanks ("1-2" reads as 1 and -2 here), no
// sign '+', ended by a 0 with only blanks after it.
bool is_plain_clause_line(const std::string &line) {
  const char *p = line.data(), *end = p + line.size();
  if (std::memchr(p, '+', line.size()))
    return false;
  int lit;
  while (parse_int(p, end, lit)) {
    if (p < end && !is_blank_char(*p))
      return false;
    if (lit == 0)
      return skip_blanks(p, end) == end;
  }
  return false;
}

// Copies the rest of `in` in large blocks; a last line without its line end
// gets one, as a line-by-line copy would write it.
void copy_remaining_lines(std::istream &in, OutputBuffer &out) {
  static constexpr size_t block = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[block]);
  char last = '\n';
  while (in) {
    in.read(buffer.get(), block);
    std::streamsize n = in.gcount();
    if (n <= 0)
      break;
    out.write(buffer.get(), static_cast<size_t>(n));
    last = buffer[n - 1];
  }
  if (last != '\n')
    out.put('\n');
}

} // namespace

bool ProofTranslator::combine(const std::string &formula, const std::string &cert,
                              const std::string &output) {
  std::ifstream in(formula), cert_in(cert);
  CNFCircuit out(output);
  int n = read_certificate_clause_count(cert_in);
  OutputBuffer &os = out.stream();
  std::string line;
  std::vector<int> lits, negated_selectors;
  size_t next_selector = 0;
  for (bool have = skip_formula_header(in, line); have;
       have = static_cast<bool>(std::getline(in, line))) {
    if (is_blank_line(line))
      continue;
    if (!sat_proof) {
      // Any other line is written as the clause the matrix holds for it: a
      // copy of a missing 0, a second clause after the 0, an out-of-range
      // number or a stray token would make the file disagree with the
      // clause ids of the proof.
      if (is_plain_clause_line(line)) {
        os.write(line.data(), line.size());
        os.put('\n');
      } else {
        lits.clear();
        read_clause_literals(line, lits);
        os.write_literals(lits.begin(), lits.end());
        os.write("0\n", 2);
      }
      n++;
      continue;
    }
    assert(next_selector < clause_selectors.size());
    if (next_selector == clause_selectors.size())
      break; // the formula changed since it was read
    int s = clause_selectors[next_selector++];
    lits.clear();
    read_clause_literals(line, lits);
    out.or_gate(s, lits);
    negated_selectors.push_back(-s);
  }
  if (sat_proof) {
    char text[16];
    for (int s : negated_selectors) {
      char *e = format_int(text, s);
      *e++ = ' ';
      os.write(text, e - text);
    }
    os.write(" 0\n", 3);
    n++;
  }
  copy_remaining_lines(cert_in, os);
  out.clause_count += n;
  out.close_circuit(max_var);
  return out.good() && !in.bad() && !cert_in.bad();
}

bool ProofTranslator::combine_internal(const std::string &cert,
                                       const std::string &output) {
  OutputBuffer out(output);
  std::ifstream cert_in(cert);
  int certificate_clauses = read_certificate_clause_count(cert_in);
  out << "p cnf " << max_var << " "
      << std::to_string(static_cast<int64_t>(internal_axioms.size()) +
                        certificate_clauses)
      << "\n";
  for (uint32_t id : internal_axioms) {
    auto it = clauses.find(id);
    if (it != clauses.end())
      out.write_literals(it->second.begin(), it->second.end());
    out.write("0\n", 2);
  }
  copy_remaining_lines(cert_in, out);
  out.close();
  return out.good() && !cert_in.bad();
}
