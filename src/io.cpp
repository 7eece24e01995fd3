// Reading the proof: its header and quantifier prefix, the first pass over
// its body (parent ids and empty constraints) and single proof lines.
//
// Every line is parsed in place over one reused line buffer: the number
// conversions of number_parse.h stop at the first character that does not
// belong to a number and never read past the line.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>

#include "line_reader.h"
#include "literal_list.h"
#include "message_text.h"
#include "number_parse.h"
#include "proof_translator.h"
#include "qdimacs_scanner.h"

/*------------------------------------------------------------------------*/
// Proof header and quantifier prefix.

// std::getline with the line limit: false, after the message, for a longer
// line (the stream then stands inside it).
bool ProofTranslator::read_header_line(std::istream &in, std::string &line,
                                       const char *format_name, uint64_t line_number) {
  line.clear();
  std::streambuf *const buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
      return true;
    }
    if (c == '\n')
      return true;
    if (line.size() == settings.max_line_length) {
      report_long_line(format_name, line_number);
      return false;
    }
    line += static_cast<char>(c);
  }
}

void ProofTranslator::report_long_line(const char *format_name, uint64_t line_number) {
  std::cout << format_name << " syntax error: line " << line_number << " is longer than "
            << settings.max_line_length
            << " bytes (the limit set by --max-line-length)\n";
  header_failed = true;
}

bool ProofTranslator::skip_comments(std::istream &in) {
  std::string line;
  // The format is known only from the line after the comments.
  while (in.peek() == 'c')
    if (!read_header_line(in, line, "proof", ++header_lines))
      return false;
  if (in.peek() != 'p')
    return false;
  if (!read_header_line(in, line, "QRP", ++header_lines))
    return false;
  // A core file is a trace of its own and needs the header to be read as one.
  if (extract_core)
    prefix_lines.push_back(line);
  return true;
}

// Every prefix line must be understood: a token that is no variable, a
// missing 0 or a variable quantified twice would leave the proof checked
// against a prefix that the file does not state.
std::streampos ProofTranslator::read_prefix(std::istream &in) {
  const char *const format_name = qrp_format ? "QRP" : "Zorv-proof";
  std::string line, detail;
  std::vector<int> vars;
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
    if (!read_header_line(in, line, format_name, ++header_lines))
      return std::streampos(-1);
    if (extract_core)
      prefix_lines.push_back(line);
    vars.clear();
    if (const char *what =
            read_quantifier_line(line.data(), line.data() + line.size(), vars, detail)) {
      std::cout << format_name << " syntax error: " << what << detail
                << " (offending line " << header_lines << " shown below)\n"
                << shown_text(line) << '\n';
      return std::streampos(-1);
    }
    const bool universal = letter == 'a';
    if (!vars.empty() &&
        (proof_prefix.empty() || proof_prefix.back().universal != universal))
      proof_prefix.push_back(QuantifierBlock{universal, {}});
    for (int v : vars) {
      if (var_data.find(v)) {
        std::cout << format_name << " syntax error: variable " << v
                  << " quantified a second time (offending line " << header_lines
                  << " shown below)\n"
                  << shown_text(line) << '\n';
        return std::streampos(-1);
      }
      if (v > max_var)
        max_var = v;
      qdata &d = var_data[v];
      d.depth = depth;
      d.universal = universal;
      proof_prefix.back().variables.push_back(v);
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
        // (INT_MIN counts as INT_MAX, the largest variable.)
        const int m = static_cast<int>(std::min<uint32_t>(magnitude(l), INT_MAX));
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
                        std::string_view line, uint64_t line_number) {
  std::cout << format_name << " syntax error: expected " << expected
            << " (offending line " << line_number << " shown below)\n"
            << shown_text(line) << '\n';
}

// Both passes key everything by the line id; a second line with the same id
// would take over the first one's parents and literals.
void print_repeated_id_error(const char *format_name, std::string_view line,
                             uint64_t line_number) {
  std::cout << format_name << " syntax error: line id used twice (offending line "
            << line_number << " shown below)\n"
            << shown_text(line) << '\n';
}

} // namespace

// Ends at the result line, or at the end of the stream when the trace has
// none: then the last empty clause found stands, as if "r UNSAT" followed.
uint32_t ProofTranslator::parse_DAG_structure_QRP(std::istream &in, ParentMap &parents) {
  uint32_t empty_id = 0;
  LineReader reader(in, settings.max_line_length);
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
    progress.line();
    if (const char *expected =
            parse_dag_line(line, false, parents, scratch, raise, parsed)) {
      print_syntax_error("QRP", expected, line, header_lines + reader.line_number());
      return 0;
    }
    if (parsed.repeated) {
      print_repeated_id_error("QRP", line, header_lines + reader.line_number());
      return 0;
    }
    if (parsed.empty)
      empty_id = parsed.id;
  }
  body_lines = reader.line_number();
  if (reader.too_long()) {
    report_long_line("QRP", header_lines + reader.line_number() + 1);
    return 0;
  }
  if (empty_id == 0)
    std::cout << "Error: no empty constraint found\n";
  return empty_id;
}

std::vector<uint32_t> ProofTranslator::parse_DAG_structure_Zorv(std::istream &in,
                                                                ParentMap &parents) {
  std::vector<uint32_t> empty_ids;
  LineReader reader(in, settings.max_line_length);
  std::string_view line;
  std::vector<uint32_t> scratch;
  int *raise = formula_file.empty() ? &max_var : nullptr;
  int last_type = 0;
  DagLine parsed;
  while (reader.next(line)) {
    progress.line();
    if (const char *expected =
            parse_dag_line(line, true, parents, scratch, raise, parsed)) {
      print_syntax_error("Zorv-proof", expected, line,
                         header_lines + reader.line_number());
      empty_ids.clear();
      return empty_ids;
    }
    if (parsed.repeated) {
      print_repeated_id_error("Zorv-proof", line, header_lines + reader.line_number());
      empty_ids.clear();
      return empty_ids;
    }
    if (parsed.empty) {
      empty_ids.push_back(parsed.id);
      last_type = parsed.type;
    }
  }
  if (reader.too_long()) {
    report_long_line("Zorv-proof", header_lines + reader.line_number() + 1);
    empty_ids.clear();
    return empty_ids;
  }
  sat_proof = last_type != 0;
  if (empty_ids.empty())
    std::cout << "Error: no empty constraint found\n";
  return empty_ids;
}

/*------------------------------------------------------------------------*/
// Second pass: one proof line with its literals.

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
