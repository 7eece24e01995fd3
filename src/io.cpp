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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// "p qrp V C", the formula's variable and clause counts, each below 2^31,
// blanks between the tokens and after them (a CR-LF line end). The counts
// are not used: the prefix and the formula say what they count.
bool is_qrp_header(const std::string &line) {
  const char *p = line.data(), *const end = p + line.size();
  auto token = [&](const char *word) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0)
      return false;
    p += n;
    return p == end || is_blank_char(*p);
  };
  if (!token("p") || (p = skip_blanks(p, end), !token("qrp")))
    return false;
  for (int k = 0; k < 2; k++) {
    const char *digits = p = skip_blanks(p, end);
    while (p != end && static_cast<unsigned char>(*p - '0') <= 9)
      p++;
    if (p == digits || (p != end && !is_blank_char(*p)))
      return false;
    while (*digits == '0' && digits + 1 != p)
      digits++;
    if (p - digits > 10 ||
        (p - digits == 10 && std::memcmp(digits, "2147483647", 10) > 0))
      return false;
  }
  return skip_blanks(p, end) == end;
}

} // namespace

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
  if (!is_qrp_header(line)) {
    std::cout << "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" "
                 "(offending line "
              << header_lines << " shown below)\n"
              << shown_text(line) << '\n';
    header_failed = true;
    return true;
  }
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

// The bytes of a proof line are checked as the first pass reads past them,
// without converting a literal (the second pass converts those of the core
// lines): a token is an optional sign and decimal digits, its value within
// 32 bits, and tokens are separated by blanks. The line reader puts a '\n'
// behind every line, so the scans below stop there without a bound check.

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// A blank that separates tokens inside a line (a '\n' is only ever the end).
inline bool is_token_separator(char c) { return c != '\n' && is_blank_char(c); }

// Whether the digits [digits, digits_end) without leading zeros, n of them,
// stand for a value above `limit`, a number of 10 digits.
inline bool digits_above(const char *digits, size_t n, const char *limit) {
  return n > 10 || (n == 10 && std::memcmp(digits, limit, 10) > 0);
}

// The literal tokens of a line from p on, which stands just behind its first
// literal: returns the 0 token that closes the list, or null when the line
// ends before it or a token is no literal (then `bad` is set). A literal is
// a non-zero value of 32 bits other than -2147483648; the 0 is the token
// "0" itself. With `max_var` the magnitudes raise it (the literals of a
// proof checked without a formula are its variables).
template <bool raise>
inline const char *scan_literals(const char *p, bool &bad, int *max_var) {
  for (;;) {
    if (!is_token_separator(*p)) {
      bad = *p != '\n';
      return nullptr;
    }
    do
      p++;
    while (is_token_separator(*p));
    const char *const token = p;
    p += *p == '-' || *p == '+';
    const char *digits = p;
    while (is_digit(*p))
      p++;
    if (p == digits || (*p != '\n' && !is_token_separator(*p))) {
      bad = *token != '\n';
      return nullptr;
    }
    if (*digits == '0') {
      while (digits != p && *digits == '0')
        digits++;
      if (digits == p) { // a value of 0: only "0" itself closes the list
        bad = p != token + 1;
        return bad ? nullptr : token;
      }
    }
    const size_t n = static_cast<size_t>(p - digits);
    if (digits_above(digits, n, "2147483647")) {
      bad = true;
      return nullptr;
    }
    if (raise) {
      int v = 0;
      for (const char *d = digits; d != p; d++)
        v = v * 10 + (*d - '0');
      if (v > *max_var)
        *max_var = v;
    }
  }
}

// The parent ids from p on, up to their closing 0, which may be missing at
// the end of the line; nothing but blanks may follow it. Null when they
// parse, else what a token failed to be.
inline const char *scan_parents(const char *p, const char *end,
                                std::vector<uint32_t> &parents) {
  for (;;) {
    uint32_t parent;
    const char *const before = p;
    if (!parse_uint_in_line(p, end, parent))
      return skip_blanks(before, end) == end ? nullptr : "a parent id";
    if (p != end && !is_token_separator(*p))
      return "a parent id";
    if (parent == 0)
      return skip_blanks(p, end) == end ? nullptr : "the end of the line after the 0";
    parents.push_back(parent);
  }
}

// The " 0 " that closes the literal list of `line`, searched from `from`
// (just behind the first literal) to `end`, when the bytes before it are
// literals as usually spelt: digits, blanks and minus signs only, each sign
// behind a blank and before a digit, no token that starts with the digit 0
// and no run of ten digits. Then every token before it is a literal of at
// most nine digits. Null for anything else, which may still be valid (a
// tab, a '+', a leading zero, a long literal) and is left to scan_literals.
// With SSE2 sixteen bytes are looked at in one go, with the sixteen before
// them and the one after (the last block reaches back over bytes looked at
// already); the first bytes of the line one by one.
inline const char *usual_closing_zero(const char *line, const char *from,
                                      const char *end) {
  auto usual_at = [&](const char *q) {
    const char c = *q;
    if (!is_digit(c) && c != ' ' && c != '-')
      return false;
    if (c == '-' && !(q[-1] == ' ' && is_digit(q[1])))
      return false;
    if (c == '0' && !is_digit(q[-1]))
      return false;
    if (q - line >= 9) {
      bool run = true;
      for (int k = 0; k < 10 && run; k++)
        run = is_digit(q[-k]);
      if (run)
        return false;
    }
    return true;
  };
  auto closing_at = [](const char *q) {
    return *q == '0' && q[-1] == ' ' && q[1] == ' ';
  };
  const char *q = from;
#if defined(__SSE2__)
  for (; q < end && q - line < 16; q++) {
    if (closing_at(q))
      return q - 1;
    if (!usual_at(q))
      return nullptr;
  }
  if (end - q >= 16) {
    const __m128i zero_char = _mm_set1_epi8('0'), blank = _mm_set1_epi8(' ');
    const __m128i minus = _mm_set1_epi8('-'), below_zero = _mm_set1_epi8('0' - 1);
    const __m128i above_nine = _mm_set1_epi8('9' + 1);
    auto digits = [&](__m128i v) {
      return _mm_and_si128(_mm_cmpgt_epi8(v, below_zero), _mm_cmplt_epi8(v, above_nine));
    };
    auto mask = [](__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); };
    for (;;) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q - 1));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 1));
      const __m128i earlier = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q - 16));
      const uint32_t d = mask(digits(c)), b = mask(_mm_cmpeq_epi8(c, blank));
      const uint32_t m = mask(_mm_cmpeq_epi8(c, minus));
      const uint32_t z = mask(_mm_cmpeq_epi8(c, zero_char));
      const uint32_t d_before = mask(digits(before));
      const uint32_t b_before = mask(_mm_cmpeq_epi8(before, blank));
      const uint32_t b_after = mask(_mm_cmpeq_epi8(after, blank));
      uint32_t odd = ~(d | b | m) & 0xffff;
      odd |= m & ~(b_before & mask(digits(after)));
      odd |= z & ~d_before;
      // Runs of ten digits ending in this block: bits 16..31 of x are its
      // bytes, bits 0..15 the sixteen before.
      const uint32_t x = d << 16 | mask(digits(earlier));
      const uint32_t two = x & x << 1, four = two & two << 2, eight = four & four << 4;
      odd |= (eight & two << 8) >> 16;
      const uint32_t closing = z & b_before & b_after;
      if (closing) {
        const uint32_t first = closing & (0u - closing);
        return odd & (first - 1) ? nullptr : q + __builtin_ctz(closing) - 1;
      }
      if (odd || q + 16 >= end)
        return nullptr;
      q = q + 32 <= end ? q + 16 : end - 16;
    }
  }
#endif
  for (; q < end; q++) {
    if (closing_at(q))
      return q - 1;
    if (!usual_at(q))
      return nullptr;
  }
  return nullptr;
}

// Parses one body line into its parent entry and checks every token of it.
// Returns null for a line that parses, else what the line lacks: an id
// (none, 0, negative or beyond 32 bits), the type 0 or 1 of a Zorv line, a
// literal where a token is no literal, a " 0 " that ends a non-empty literal
// list, a parent id, or the end of the line after the parents' 0. Without
// these checks a cut-off or garbled line would read as another one (an
// empty constraint, a literal dropped). A line of white space only is no
// proof line: it is marked blank and adds no entry.
const char *parse_dag_line(std::string_view line, bool zorv, ParentMap &parents,
                           std::vector<uint32_t> &scratch, int *max_var, DagLine &out) {
  const char *p = line.data(), *end = p + line.size();
  assert(*end == '\n');
  out = DagLine();
  if (skip_blanks(p, end) == end) {
    out.blank = true;
    return nullptr;
  }
  if (!parse_uint_in_line(p, end, out.id) || out.id == 0 ||
      (*p != '\n' && !is_token_separator(*p)))
    return "a proof line id";
  ParentMap::Parents earlier;
  out.repeated = parents.find(out.id, earlier);
  if (zorv && (!parse_int(p, end, out.type) || (out.type != 0 && out.type != 1) ||
               (*p != '\n' && !is_token_separator(*p)) || p[-2] == '-' || p[-2] == '+')) {
    parents.assign(out.id, {}); // the line is known, its parents are not
    return "the type 0 or 1";
  }
  int lit = 0;
  const char *const first = skip_blanks(p, end);
  if (!parse_int(p, end, lit)) {
    parents.assign(out.id, {});
    return first == end || ((*first == '-' || *first == '+') && first + 1 == end)
               ? "a 0 token"
               : "a literal";
  }
  if (p != end && !is_token_separator(*p)) {
    parents.assign(out.id, {});
    return "a literal";
  }
  if (lit == 0) {
    if (p != first + 1) { // "00", "-0": no literal, and not the 0 either
      parents.assign(out.id, {});
      return "a literal";
    }
    out.empty = true;
  } else {
    if (max_var) {
      const int m = static_cast<int>(magnitude(lit));
      if (m > *max_var)
        *max_var = m;
    }
    bool bad = false;
    const char *zero = nullptr;
    if (max_var) {
      zero = scan_literals<true>(p, bad, max_var);
    } else {
      // The " 0 " found closes the list; zero + 1 is the 0 itself.
      zero = usual_closing_zero(line.data(), p, end);
      if (zero)
        zero++;
      else
        zero = scan_literals<false>(p, bad, max_var);
    }
    if (!zero || !is_token_separator(zero[1])) {
      parents.assign(out.id, {}); // the line is known, its parents are not
      return bad ? "a literal" : "a 0 token";
    }
    p = zero + 1;
  }
  scratch.clear();
  const char *const expected = scan_parents(p, end, scratch);
  if (expected)
    scratch.clear(); // the line is known, its parents are not
  parents.assign(out.id, scratch);
  return expected;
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

bool ProofTranslator::is_SAT_proof(std::string &line) {
  for (char &c : line)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return line == "r sat";
}

// The trace ends with its result line, "r SAT" or "r UNSAT" in either case
// and nothing else on it (a carriage return before the line end belongs to
// the line end, as on the other lines), and nothing follows that line.
// Without it the proof's claim is unknown (a trace cut short); a blank
// behind SAT would read as a refutation; lines after it (a second trace, two
// writers on one pipe) are lines no check reads. The line is kept as written,
// for the core files; the test lower-cases its own copy.
bool ProofTranslator::read_result_line(std::istream &in) {
  const uint64_t number = header_lines + body_lines + 1;
  if (!read_header_line(in, result_line, "QRP", number))
    return false;
  if (!in) {
    std::cout << "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" "
                 "as line "
              << number << ", found the end of the trace\n";
    return false;
  }
  std::string lowered = result_line;
  if (!lowered.empty() && lowered.back() == '\r')
    lowered.pop_back();
  sat_proof = is_SAT_proof(lowered);
  if (!sat_proof && lowered != "r unsat") {
    print_syntax_error("QRP", "the result line \"r SAT\" or \"r UNSAT\"", result_line,
                       number);
    return false;
  }
  if (in.peek() == std::char_traits<char>::eof())
    return true;
  // Enough of the next line to show it.
  std::string next;
  std::streambuf *const buffer = in.rdbuf();
  for (int c; next.size() <= 200 && (c = buffer->sbumpc()) != '\n' &&
              c != std::char_traits<char>::eof();)
    next += static_cast<char>(c);
  print_syntax_error("QRP", "the end of the trace after the result line", next,
                     number + 1);
  return false;
}

// Ends at the result line, or at the end of the stream when the trace has
// none (read_result_line reports that).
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
  bool in_order;
  // The first pass has checked every token: the literals end at the token
  // 0, and the parents follow it.
  read_literals(p, end, lits, in_order);
  if (increasing)
    *increasing = in_order;
  first_parent = 0;
  parse_uint_in_line(p, end, first_parent);
  if (first_parent != 0) {
    uint32_t parent;
    while (parse_uint_in_line(p, end, parent) && parent != 0)
      more_parents.push_back(parent);
  }
}
