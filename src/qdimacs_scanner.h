// The tokens of a QDIMACS text as the formula reader, the .cnf assembly and
// the proof's prefix reader take them.
//
// A clause is the literals up to its 0, wherever the line breaks fall; any
// number of clauses may share a line. Lines of blanks and comment lines
// (first non-blank character 'c') are skipped wherever they stand. Every
// other token must be a number: an optional '-', decimal digits, and a blank
// or the line end behind it. The text is scanned in place; the byte at its
// end must be '\0' (as behind a std::string).
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "message_text.h"

// ' ' '\t' '\r' '\v' '\f': the blanks between tokens of one line.
inline bool is_token_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The token at p (up to the next blank, line end or end of text) as a
// message shows it: quoted, at most 32 bytes, other than printable ASCII as
// \xNN.
inline std::string quoted_token(const char *p, const char *end) {
  std::string text = "\"";
  size_t n = 0;
  for (; p < end && *p != '\n' && !is_token_blank(*p); p++, n++) {
    if (n == 32) {
      text += "...";
      break;
    }
    append_escaped(text, *p);
  }
  return text + "\"";
}

// Reads the number token at p (which is no blank and no line end): true,
// its value in `value` (UINT64_MAX for more than 18 digits) and p behind it
// when it is "-"? digits followed by a blank, a line end or the end of the
// text; false and p unchanged otherwise.
inline bool read_number_token(const char *&p, const char *end, bool &negative,
                              uint64_t &value) {
  const char *q = p;
  negative = *q == '-';
  q += negative;
  unsigned d = static_cast<unsigned char>(*q - '0');
  if (d > 9)
    return false;
  const char *const first = q;
  uint64_t v = d;
  // Eighteen digits stay below 2^63; a longer number may wrap, and is
  // replaced by the largest value anyway.
  while ((d = static_cast<unsigned char>(*++q - '0')) <= 9)
    v = v * 10 + d;
  if (q - first > 18)
    v = UINT64_MAX;
  const char c = *q;
  if (c != ' ' && c != '\n' && q < end && !is_token_blank(c))
    return false;
  value = v;
  p = q;
  return true;
}

/*------------------------------------------------------------------------*/

// A quantifier line "a v1 .. vk 0" or "e v1 .. vk 0" from its letter to its
// line end: the letter, a blank, variables 1 .. 2^31-1, the closing 0, only
// blanks after it. Appends the variables to `vars`; returns null, or what is
// wrong with the line (in words, for a message).
inline const char *read_quantifier_line(const char *p, const char *end,
                                        std::vector<int> &vars, std::string &detail) {
  detail.clear();
  p++; // the letter
  if (p < end && *p != '\n' && !is_token_blank(*p)) {
    detail = quoted_token(p - 1, end);
    return "expected a quantifier letter and a blank, found ";
  }
  for (;;) {
    while (p < end && is_token_blank(*p))
      p++;
    if (p == end || *p == '\n')
      return "quantifier line without its closing 0";
    bool negative;
    uint64_t v;
    const char *token = p;
    if (!read_number_token(p, end, negative, v) || negative) {
      detail = quoted_token(token, end);
      return "expected a variable or the closing 0 of the quantifier line, found ";
    }
    if (v > INT_MAX) {
      detail = quoted_token(token, end);
      return "variable out of range: ";
    }
    if (v == 0)
      break;
    vars.push_back(static_cast<int>(v));
  }
  while (p < end && is_token_blank(*p))
    p++;
  if (p < end && *p != '\n') {
    detail = quoted_token(p, end);
    return "text after the closing 0 of the quantifier line: ";
  }
  return nullptr;
}

/*------------------------------------------------------------------------*/

// The clauses of the matrix, one after the other, from a position after the
// prefix. A quantifier line or a problem line among them is an error, as is
// a last clause without its 0.
class ClauseScanner {
  const char *p;          // where the next token is looked for
  const char *const end;  // the end of the text ('\0' there)
  const char *line_start; // of the line p is in
  uint64_t line;          // its number, from 1
  bool token_on_line = false;

  // The clause just read.
  const char *clause_line_start = nullptr;
  uint64_t clause_line = 0;
  bool clause_alone = false;

  const char *problem = nullptr;
  std::string problem_detail;
  uint64_t problem_line = 0;

  bool fail(const char *what, uint64_t at, std::string detail = std::string()) {
    problem = what;
    problem_line = at;
    problem_detail = std::move(detail);
    return false;
  }

public:
  // `line_begin` is the start of the line holding `begin`, `line_number` its
  // number.
  ClauseScanner(const char *begin, const char *end, const char *line_begin,
                uint64_t line_number)
      : p(begin), end(end), line_start(line_begin), line(line_number),
        token_on_line(begin != line_begin) {}

  // The next clause into `lits` (cleared first): true when there is one;
  // false at the end of the text or at a fault (then `problem` tells).
  bool next(std::vector<int> &lits) {
    lits.clear();
    // The position is kept in locals, so that it stays in registers while
    // literals are appended.
    const char *q = p, *ls = line_start;
    uint64_t ln = line;
    bool on_line = token_on_line, started = false;
    // A vertical tab or form feed on the clause's line: some DIMACS readers
    // (cake_lpr) refuse such a line, so the clause is not kept byte for byte.
    bool rare_blank = false;
    auto stop = [&](const char *at) {
      p = at;
      line_start = ls;
      line = ln;
      token_on_line = on_line;
    };
    for (;;) {
      while (*q == ' ')
        q++;
      if (is_token_blank(*q)) {
        rare_blank |= *q == '\v' || *q == '\f';
        q++;
        continue;
      }
      if (*q == '\n') {
        ls = ++q;
        ln++;
        on_line = false;
        rare_blank = false;
        continue;
      }
      if (q == end) {
        stop(q);
        if (started)
          return fail("clause without its closing 0 at the end of the file", clause_line);
        return false;
      }
      if (!on_line) {
        const char c = *q;
        if (c == 'c') { // a comment line
          while (q < end && *q != '\n')
            q++;
          continue;
        }
        if (c == 'a' || c == 'e') {
          stop(q);
          return fail("quantifier line after the first clause", ln);
        }
        if (c == 'p') {
          stop(q);
          return fail("a second problem line", ln);
        }
      }
      const char *token = q;
      bool negative;
      uint64_t v;
      if (!read_number_token(q, end, negative, v) || (negative && v == 0)) {
        stop(token);
        return fail("expected a literal, found ", ln, quoted_token(token, end));
      }
      if (v > INT_MAX) {
        stop(token);
        return fail("literal out of range: ", ln, quoted_token(token, end));
      }
      if (!started) {
        started = true;
        clause_line_start = ls;
        clause_line = ln;
        clause_alone = !on_line;
      }
      on_line = true;
      if (v == 0)
        break;
      lits.push_back(negative ? -static_cast<int>(v) : static_cast<int>(v));
    }
    // Alone on its line: the first token of the line, closed on that line,
    // nothing but blanks behind the 0, none of them a rare one.
    if (clause_alone) {
      const char *r = q;
      for (; is_token_blank(*r); r++)
        rare_blank |= *r == '\v' || *r == '\f';
      clause_alone = clause_line == ln && (*r == '\n' || r == end) && !rare_blank;
    }
    stop(q);
    return true;
  }

  // The clause just read: the number of the line where it begins, and
  // whether it is the only thing on that line.
  uint64_t clause_line_number() const { return clause_line; }
  bool alone_on_its_line() const { return clause_alone; }
  // Its line, without the line end (when alone on it).
  const char *clause_line_begin() const { return clause_line_start; }
  const char *clause_line_end() const {
    const void *nl = std::memchr(clause_line_start, '\n',
                                 static_cast<size_t>(end - clause_line_start));
    return nl ? static_cast<const char *>(nl) : end;
  }

  // After next() returned false: null at the end of the text, else the
  // fault, its detail (a quoted token, or empty) and its line.
  const char *fault() const { return problem; }
  const std::string &fault_detail() const { return problem_detail; }
  uint64_t fault_line() const { return problem_line; }
};
