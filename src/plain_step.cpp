// The predicted-resolvent fast path. Most lines of a proof are plain
// resolution steps; for these the resolvent is predicted from the two
// parents (plain_resolvent), and the line is taken when its literal text is
// that resolvent spelled as the writers spell it (spelled_as). The step is
// then checked already: translate_resolution_step finds it in checked_step.
#include <climits>
#include <cstring>

#include "number_format.h"
#include "proof_translator.h"
#include "variable_kind.h"

/*------------------------------------------------------------------------*/
// The prediction.

// One merge of the two parents. Each parent's variables must strictly
// increase, so the union comes out canonical; a variable in both with one
// sign is kept once, with opposite signs it is the pivot, which must be
// primary and the only one. A merged pair -x x that only one parent holds is
// kept as it is (its x is told from a repeated variable by its predecessor);
// in both parents it would be a merge. check_resolution then finds this very
// pivot and no merge or reduction, and the random step test holds the two
// to that.
int ProofTranslator::plain_resolvent(const std::vector<int> &c1,
                                     const std::vector<int> &c2, int is_term,
                                     std::vector<int> &resolvent,
                                     bool &kept_pairs) const {
  // Written through a pointer, then cut to its length.
  resolvent.resize(c1.size() + c2.size());
  int *out = resolvent.data();
  const int *a = c1.data(), *const a_end = a + c1.size();
  const int *b = c2.data(), *const b_end = b + c2.size();
  // The variable at the head of a parent; past its end `done`, which lies
  // above every variable but is also the magnitude of INT_MIN: a parent
  // left unfinished at the end holds that and is no plain parent.
  constexpr uint32_t done = uint32_t(INT_MAX) + 1;
  auto head = [](const int *p, const int *end) {
    return p != end ? magnitude(*p) : done;
  };
  uint32_t x = head(a, a_end), y = head(b, b_end);
  uint32_t last_a = 0, last_b = 0;
  bool pairs = false;
  // Keeps the run of literals of one parent below the other parent's head
  // variable: strictly increasing, but for the x of a pair -x x.
  auto keep_run = [&](const int *&p, const int *end, uint32_t &m, uint32_t &last,
                      uint32_t bound) {
    do {
      if (m <= last) {
        // (last is 0 before the parent's first literal: a 0 there fails.)
        if (m != last || m == 0 || *p < 0 || p[-1] != -*p)
          return false;
        pairs = true;
      }
      last = m;
      *out++ = *p++;
      m = head(p, end);
    } while (m < bound);
    return true;
  };
  int pivot = 0;
  for (;;) {
    if (x < y) {
      if (!keep_run(a, a_end, x, last_a, y))
        return 0;
    } else if (y < x) {
      if (!keep_run(b, b_end, y, last_b, x))
        return 0;
    } else {
      if (x == done)
        break;
      // Also no pair of this variable in either parent: that is a merge.
      if (x <= last_a || x <= last_b || (a + 1 != a_end && magnitude(a[1]) == x) ||
          (b + 1 != b_end && magnitude(b[1]) == x))
        return 0;
      last_a = last_b = x;
      if (*a == *b)
        *out++ = *a;
      else if (pivot || !classify(var_data, *a, is_term).primary)
        return 0;
      else
        pivot = *a;
      a++, b++;
      x = head(a, a_end);
      y = head(b, b_end);
    }
  }
  if (a != a_end || b != b_end)
    return 0;
  resolvent.resize(static_cast<size_t>(out - resolvent.data()));
  kept_pairs = pairs;
  return pivot;
}

/*------------------------------------------------------------------------*/
// A line that spells the prediction.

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
