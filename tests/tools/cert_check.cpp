// cert_check: an independent checker for a QBF certificate given as an
// AIGER circuit (ASCII "aag" or binary "aig"), against its QDIMACS formula.
// It knows nothing about how the circuit was produced.
//
//   cert_check [--cadical PATH] [--timeout SECONDS] --false|--true FORMULA AIGER
//
// --false: the circuit is a countermodel (a function per universal
// variable, reading the existential ones); --true: a model (a function per
// existential variable, reading the universal ones). Variables of the
// matrix that no quantifier names are free: outermost existential ones.
//
// Checked:
//   - the file is well formed AIGER without latches: every literal defined,
//     the AND gates acyclic (and ordered as the binary format requires);
//   - every input and output has a symbol, the QDIMACS variable it stands
//     for; the inputs are exactly the variables of the other quantifier; the
//     outputs are the certified variables, each once, in prefix order; in
//     ASCII an input's variable is its QDIMACS number and the AND gates lie
//     above the formula's largest variable; every AND gate is used;
//   - the circuit of every output reads only inputs quantified before it;
//   - CaDiCaL finds matrix & (u <-> f_u) for all u (countermodel), or
//     -matrix & (e <-> f_e) for all e (model), unsatisfiable.
//
// Prints "valid" (exit 0) or "invalid: <reason>" (exit 1); a usage or file
// error, or a SAT solver that gives no answer, exits with 2.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Thrown by fail() from any depth of the readers and checks and caught in main, so the checks
// report a rejection by throwing and need no error results. Whatever runs after a check may rely
// on it having passed.
struct Invalid {
  std::string reason;
};
// Kept apart from Invalid so that an environment problem, such as an unreadable file or a solver
// without an answer, is never reported as a verdict on the certificate.
struct Trouble { // exit 2
  std::string reason;
};

[[noreturn]] void fail(const std::string &reason) { throw Invalid{reason}; }
[[noreturn]] void trouble(const std::string &reason) { throw Trouble{reason}; }
std::string num(uint64_t v) { return std::to_string(v); }

std::string read_file(const std::string &path) {
  // Binary mode matters because the gates of an "aig" file are raw bytes, which must arrive
  // without any line end translation.
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    trouble("cannot read " + path);
  std::string data;
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    data.append(chunk, got);
  std::fclose(f);
  return data;
}

/*------------------------------------------------------------------------*/
// QDIMACS

struct Formula {
  int top = 0;                 // largest variable of prefix and matrix
  std::vector<int> block;      // by variable: block number, 0 free, -1 absent
  std::vector<bool> universal; // by variable
  std::vector<int> prefix;     // quantified variables in prefix order
  std::vector<std::vector<int>> clauses;
};

Formula read_qdimacs(const std::string &text) {
  Formula f;
  // Holds the quantifier data until the end of the text, because the arrays indexed by variable
  // can be sized only once the largest variable is known. It also serves to detect a variable that
  // is quantified twice.
  std::map<int, std::pair<int, bool>> quantified; // var -> (block, universal)
  size_t pos = 0;
  int line_number = 0;
  bool header = false;
  char last_quantifier = 0;
  int blocks = 0;
  std::vector<int> clause;
  std::vector<int> matrix_vars;
  auto bad = [&](const std::string &what) {
    fail("formula line " + num(line_number) + ": " + what);
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line end runs to the end of the text; pos then becomes size + 1, which
    // ends the loop.
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    line_number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
      continue;
    const char c = line[first];
    // Comment lines are passed over only before the problem line. After it, a line starting with
    // 'c' goes on to the number parser and is rejected there.
    if (c == 'c' && !header)
      continue;
    if (c == 'p') {
      if (header)
        bad("second problem line");
      int v, n;
      if (std::sscanf(line.c_str() + first, "p cnf %d %d", &v, &n) != 2 || v < 0 || n < 0)
        bad("bad problem line");
      header = true;
      continue;
    }
    if (!header)
      bad("no problem line before the formula");
    std::vector<long long> numbers;
    size_t i = first;
    if (c == 'a' || c == 'e') {
      // The second test catches a clause still open from an earlier line, which is not yet in
      // f.clauses.
      if (!f.clauses.empty() || !clause.empty())
        bad("quantifier line after clauses");
      i++;
    }
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
      if (i == line.size())
        break;
      char *stop;
      const long long x = std::strtoll(line.c_str() + i, &stop, 10);
      // The number must end at a blank or at the end of the line, so "12x" is rejected instead of
      // being read as 12. The '\r' of a CRLF line end was removed above.
      if (stop == line.c_str() + i || (*stop && *stop != ' ' && *stop != '\t'))
        bad("not a number");
      // The range is symmetric: INT32_MIN is excluded too, so the absolute value of every accepted
      // literal fits an int. strtoll clamps longer numbers to the limits of long long, and those
      // are rejected here as well.
      if (x > INT32_MAX || x < -INT32_MAX)
        bad("number out of range");
      numbers.push_back(x);
      i = static_cast<size_t>(stop - line.c_str());
    }
    if (c == 'a' || c == 'e') {
      if (numbers.empty() || numbers.back() != 0)
        bad("quantifier line not ended by 0");
      numbers.pop_back();
      // Neighbouring lines with the same quantifier share one block. For "a 1 0", "a 2 0", "e 3 0"
      // the blocks are 1, 1 and 2. Numbering starts at 1, which leaves 0 for free variables.
      if (c != last_quantifier) {
        blocks++;
        last_quantifier = c;
      }
      for (long long x : numbers) {
        if (x <= 0)
          bad("quantified variable " + num(static_cast<uint64_t>(x)) + " not positive");
        if (quantified.count(static_cast<int>(x)))
          bad("variable " + num(static_cast<uint64_t>(x)) + " quantified twice");
        quantified[static_cast<int>(x)] = {blocks, c == 'a'};
        f.prefix.push_back(static_cast<int>(x));
        f.top = std::max(f.top, static_cast<int>(x));
      }
      continue;
    }
    // A clause ends at 0 and not at the line end, so clause is kept across lines: "1 -2 0 3"
    // followed by "4 0" gives {1, -2} and {3, 4}. A lone 0 gives an empty clause.
    for (long long x : numbers) {
      if (x == 0) {
        f.clauses.push_back(clause);
        clause.clear();
      } else {
        clause.push_back(static_cast<int>(x));
        f.top = std::max(f.top, static_cast<int>(std::llabs(x)));
      }
    }
  }
  if (!header)
    fail("formula has no problem line");
  if (!clause.empty())
    fail("formula's last clause not ended by 0");
  // The three states are filled in order: everything starts absent (-1), quantified variables get
  // their block, and only then do matrix variables that are still at -1 become free (0). A number
  // that occurs in neither place stays -1, and symbol_variable refuses it.
  f.block.assign(static_cast<size_t>(f.top) + 1, -1);
  f.universal.assign(static_cast<size_t>(f.top) + 1, false);
  for (const auto &[v, q] : quantified) {
    f.block[static_cast<size_t>(v)] = q.first;
    f.universal[static_cast<size_t>(v)] = q.second;
  }
  for (const std::vector<int> &c : f.clauses)
    for (int l : c)
      if (f.block[static_cast<size_t>(std::abs(l))] < 0)
        f.block[static_cast<size_t>(std::abs(l))] = 0;
  return f;
}

/*------------------------------------------------------------------------*/
// AIGER

struct Aig {
  bool binary = false;
  uint64_t M = 0, I = 0, L = 0, O = 0, A = 0;
  std::vector<uint64_t> inputs;          // literals
  std::vector<uint64_t> outputs;         // literals
  std::vector<uint64_t> lhs, rhs0, rhs1; // AND gates
  std::vector<std::string> input_names, output_names;
};

Aig read_aiger(const std::string &data) {
  Aig g;
  if (data.compare(0, 4, "aag ") == 0)
    g.binary = false;
  else if (data.compare(0, 4, "aig ") == 0)
    g.binary = true;
  else
    fail("AIGER: no 'aag' or 'aig' header");
  size_t pos = 4;
  // Reads one header number and the separator after it, moving pos past both. At most 12 digits
  // are accepted, so stoull cannot overflow, nor can the sums of these numbers below.
  auto header_number = [&](const char *what, bool last) {
    size_t start = pos;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9')
      pos++;
    if (pos == start || pos - start > 12)
      fail(std::string("AIGER: bad header number ") + what);
    if (data[start] == '0' && pos - start > 1)
      fail(std::string("AIGER: header number with a leading zero: ") + what);
    const uint64_t x = std::stoull(data.substr(start, pos - start));
    if (pos >= data.size() || data[pos] != (last ? '\n' : ' '))
      fail(std::string("AIGER: header: bad separator after ") + what);
    pos++;
    return x;
  };
  g.M = header_number("M", false);
  g.I = header_number("I", false);
  g.L = header_number("L", false);
  g.O = header_number("O", false);
  g.A = header_number("A", true);
  if (g.L != 0)
    fail("AIGER: the certificate has latches");
  // With M below 2^31 the largest literal, 2 * M + 1, stays below 2^32.
  if (g.M >= (1ull << 31))
    fail("AIGER: M too large");
  if (g.binary && g.M != g.I + g.L + g.A)
    fail("AIGER: binary file with M != I + L + A");
  if (g.I + g.A > g.M)
    fail("AIGER: more inputs and gates than variables");
  // The rest of the file is read on from where the header ends.
  auto number = [&](const char *what) {
    size_t start = pos;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9')
      pos++;
    if (pos == start || pos - start > 12)
      fail(std::string("AIGER: expected a number: ") + what);
    if (data[start] == '0' && pos - start > 1)
      fail(std::string("AIGER: number with a leading zero: ") + what);
    return std::stoull(data.substr(start, pos - start));
  };
  // Consumes exactly one given character, so a doubled blank or a "\r\n" line end in the places it
  // guards is an error.
  auto expect = [&](char c, const char *what) {
    if (pos >= data.size() || data[pos] != c)
      fail(std::string("AIGER: expected ") + (c == '\n' ? "a line end" : "a blank") +
           " after " + what);
    pos++;
  };
  if (!g.binary)
    for (uint64_t i = 0; i < g.I; i++) {
      g.inputs.push_back(number("input"));
      expect('\n', "input");
    }
  else
    for (uint64_t i = 0; i < g.I; i++)
      g.inputs.push_back(2 * (i + 1));
  for (uint64_t i = 0; i < g.O; i++) {
    g.outputs.push_back(number("output"));
    expect('\n', "output");
  }
  for (uint64_t i = 0; i < g.A; i++) {
    if (!g.binary) {
      g.lhs.push_back(number("AND gate"));
      expect(' ', "AND gate");
      g.rhs0.push_back(number("AND gate"));
      expect(' ', "AND gate");
      g.rhs1.push_back(number("AND gate"));
      expect('\n', "AND gate");
      continue;
    }
    // Binary gates leave out their own literal, which follows from their position, and store their
    // operands as differences. With I = 2 and L = 0 the first gate is 2 * (2 + 0 + 0 + 1) = 6;
    // deltas 2 and 2 then give the operands 6 - 2 = 4 and 4 - 2 = 2.
    const uint64_t lhs = 2 * (g.I + g.L + i + 1);
    auto delta = [&]() {
      uint64_t x = 0;
      // Each byte carries seven bits, lowest group first, and its top bit says that another byte
      // follows. The bytes 0x82 0x01 give 2 + (1 << 7) = 130. At most six bytes are taken (shifts
      // 0 to 35), so the shift stays within the 64 bits of x.
      for (unsigned shift = 0;; shift += 7) {
        if (pos >= data.size())
          fail("AIGER: file ends inside the AND gates");
        if (shift > 35)
          fail("AIGER: delta too long");
        const unsigned char ch = static_cast<unsigned char>(data[pos++]);
        x |= static_cast<uint64_t>(ch & 0x7f) << shift;
        if (!(ch & 0x80))
          return x;
      }
    };
    const uint64_t d0 = delta(), d1 = delta();
    // These bounds keep the unsigned subtractions from wrapping below zero. Refusing a first delta
    // of 0 also makes both operands smaller than the gate's own literal, so a binary gate cannot
    // read itself or a later gate.
    if (d0 == 0 || d0 > lhs)
      fail("AIGER: AND gate " + num(i) + ": bad first delta");
    const uint64_t r0 = lhs - d0;
    if (d1 > r0)
      fail("AIGER: AND gate " + num(i) + ": bad second delta");
    g.lhs.push_back(lhs);
    g.rhs0.push_back(r0);
    g.rhs1.push_back(r0 - d1);
  }
  // Symbol table, then an optional comment section.
  g.input_names.assign(g.I, "");
  g.output_names.assign(g.O, "");
  std::vector<bool> named_i(g.I, false), named_o(g.O, false);
  while (pos < data.size()) {
    const char kind = data[pos];
    // The comment section ends the parse. Its text is not examined, apart from the requirement
    // that the file's last byte is a line end.
    if (kind == 'c') {
      if (pos + 1 >= data.size() || data[pos + 1] != '\n')
        fail("AIGER: comment header 'c' not alone on its line");
      if (data.back() != '\n')
        fail("AIGER: last comment without a line end");
      break;
    }
    if (kind != 'i' && kind != 'o' && kind != 'l')
      fail("AIGER: unexpected text after the AND gates");
    pos++;
    const uint64_t at = number("symbol position");
    expect(' ', "symbol position");
    size_t end = data.find('\n', pos);
    if (end == std::string::npos)
      fail("AIGER: symbol without a line end");
    // The name runs to the line end and is stored as it stands, even if empty; symbol_variable
    // judges it later, for missing symbols too.
    const std::string name = data.substr(pos, end - pos);
    pos = end + 1;
    if (kind == 'l')
      fail("AIGER: symbol of a latch");
    std::vector<bool> &named = kind == 'i' ? named_i : named_o;
    // The range test must come before named[at] is read, since the position is taken straight from
    // the file.
    if (at >= named.size())
      fail(std::string("AIGER: symbol of a ") + (kind == 'i' ? "input" : "output") +
           " that does not exist: " + num(at));
    if (named[at])
      fail("AIGER: two symbols for " + std::string(1, kind) + num(at));
    named[at] = true;
    (kind == 'i' ? g.input_names : g.output_names)[at] = name;
  }
  return g;
}

/*------------------------------------------------------------------------*/

// Well-formedness: every literal defined, gates acyclic. Returns the gates
// in an order where each comes after the gates it reads.
std::vector<uint64_t> check_structure(const Aig &g, std::vector<int64_t> &gate_of,
                                      std::vector<int64_t> &input_of) {
  const uint64_t max_lit = 2 * g.M + 1;
  // Both tables are indexed by AIGER variable (literal / 2) and hold a position in g.lhs or
  // g.inputs, with -1 for none. Entry 0, the constant, stays -1 in both, because the literals 0
  // and 1 are refused as inputs and as gate outputs.
  gate_of.assign(g.M + 1, -1);
  input_of.assign(g.M + 1, -1);
  for (uint64_t i = 0; i < g.I; i++) {
    const uint64_t l = g.inputs[i];
    if (l & 1 || l < 2 || l > max_lit)
      fail("AIGER: input " + num(i) + " has the bad literal " + num(l));
    if (input_of[l >> 1] >= 0)
      fail("AIGER: literal " + num(l) + " is two inputs");
    input_of[l >> 1] = static_cast<int64_t>(i);
  }
  for (uint64_t k = 0; k < g.A; k++) {
    const uint64_t l = g.lhs[k];
    if (l & 1 || l < 2 || l > max_lit)
      fail("AIGER: AND gate " + num(k) + " has the bad output literal " + num(l));
    if (input_of[l >> 1] >= 0 || gate_of[l >> 1] >= 0)
      fail("AIGER: literal " + num(l) + " is defined twice");
    gate_of[l >> 1] = static_cast<int64_t>(k);
  }
  auto defined = [&](uint64_t l) {
    // The limit is tested first so that the table lookups stay in range. Literals 0 and 1 are the
    // constants false and true and need no definition.
    return l <= max_lit && (l < 2 || input_of[l >> 1] >= 0 || gate_of[l >> 1] >= 0);
  };
  for (uint64_t k = 0; k < g.A; k++)
    for (uint64_t r : {g.rhs0[k], g.rhs1[k]})
      if (!defined(r))
        fail("AIGER: AND gate " + num(g.lhs[k]) + " reads the undefined literal " +
             num(r));
  for (uint64_t i = 0; i < g.O; i++)
    if (!defined(g.outputs[i]))
      fail("AIGER: output " + num(i) + " is the undefined literal " + num(g.outputs[i]));
  if (g.binary)
    for (uint64_t k = 0; k < g.A; k++)
      if (!(g.lhs[k] > g.rhs0[k] && g.rhs0[k] >= g.rhs1[k]))
        fail("AIGER: binary AND gate " + num(k) + " out of order");
  // Topological order by depth-first search without recursion.
  std::vector<uint8_t> state(g.A, 0); // 0 new, 1 open, 2 done
  std::vector<uint64_t> order;
  std::vector<uint64_t> stack;
  for (uint64_t s = 0; s < g.A; s++) {
    if (state[s])
      continue;
    stack.push_back(s);
    // A gate is looked at twice on the stack. The first time it is opened and its new operands are
    // pushed on top; when it surfaces again they are all done, so it is appended to order. A gate
    // may be pushed more than once before it is opened, and the leftover copies are dropped as
    // done.
    while (!stack.empty()) {
      const uint64_t k = stack.back();
      if (state[k] == 2) {
        stack.pop_back();
        continue;
      }
      if (state[k] == 1) {
        state[k] = 2;
        order.push_back(k);
        stack.pop_back();
        continue;
      }
      state[k] = 1;
      for (uint64_t r : {g.rhs0[k], g.rhs1[k]}) {
        const int64_t c = gate_of[r >> 1];
        if (c < 0)
          continue;
        // The open gates are those on the path from s down to k, so an operand that is still open
        // leads back to k and closes a cycle. This also catches a gate that reads itself.
        if (state[static_cast<size_t>(c)] == 1)
          fail("AIGER: the AND gates are cyclic (gate " + num(g.lhs[k]) + ")");
        if (state[static_cast<size_t>(c)] == 0)
          stack.push_back(static_cast<uint64_t>(c));
      }
    }
  }
  return order;
}

// The QDIMACS variable a symbol names.
int symbol_variable(const std::string &name, const std::string &port, const Formula &f) {
  if (name.empty())
    fail(port + " has no symbol");
  for (char c : name)
    if (c < '0' || c > '9')
      fail(port + " has the symbol '" + name + "', not a variable number");
  // Ten digits cannot overflow stoll. A value beyond the range of int is caught by the comparison
  // with f.top below, before the cast.
  if (name.size() > 10 || name[0] == '0')
    fail(port + " has the symbol '" + name + "', not a variable number");
  const long long v = std::stoll(name);
  if (v < 1 || v > f.top || f.block[static_cast<size_t>(v)] < 0)
    fail(port + " names variable " + name + ", which the formula does not have");
  return static_cast<int>(v);
}

// Translates port positions to QDIMACS variables. check_semantics relies on these entries having
// passed the checks of check_conventions.
struct Checked {
  std::vector<int> input_var;  // by input
  std::vector<int> output_var; // by output
};

Checked check_conventions(const Aig &g, const Formula &f, bool truth,
                          const std::vector<int64_t> &gate_of,
                          const std::vector<int64_t> &input_of,
                          const std::vector<uint64_t> &order) {
  Checked c;
  // What counts as universal: quantified universally; free variables are
  // existential.
  auto certified = [&](int v) {
    // For a model (truth) the certified variables are the existential and free ones, for a
    // countermodel the universal ones. All others must be inputs.
    const bool universal =
        f.block[static_cast<size_t>(v)] > 0 && f.universal[static_cast<size_t>(v)];
    return universal != truth;
  };
  std::vector<int> expected_outputs, expected_inputs;
  // Free variables come first, in ascending order, then the prefix. With the prefix "a 2 0", "e 1
  // 0" and a free variable 3, a model must list the outputs 3, 1 and the input 2.
  for (int v = 1; v <= f.top; v++)
    if (f.block[static_cast<size_t>(v)] == 0)
      (certified(v) ? expected_outputs : expected_inputs).push_back(v);
  for (int v : f.prefix)
    (certified(v) ? expected_outputs : expected_inputs).push_back(v);
  std::vector<int> seen(static_cast<size_t>(f.top) + 1, 0);
  for (uint64_t i = 0; i < g.I; i++) {
    const std::string port = "input " + num(i);
    const int v = symbol_variable(g.input_names[i], port, f);
    if (certified(v))
      fail(port + " is variable " + num(static_cast<uint64_t>(v)) +
           ", which the certificate must define, not read");
    // Together with the loop over expected_inputs below, this makes the inputs match the expected
    // variables one to one. Their order is left open, unlike that of the outputs.
    if (seen[static_cast<size_t>(v)]++)
      fail("variable " + num(static_cast<uint64_t>(v)) + " is two inputs");
    if (!g.binary && g.inputs[i] != 2 * static_cast<uint64_t>(v))
      fail(port + " (variable " + num(static_cast<uint64_t>(v)) + ") has the literal " +
           num(g.inputs[i]) + " instead of " + num(2 * static_cast<uint64_t>(v)));
    c.input_var.push_back(v);
  }
  for (int v : expected_inputs)
    if (!seen[static_cast<size_t>(v)])
      fail("variable " + num(static_cast<uint64_t>(v)) + " is no input");
  for (uint64_t i = 0; i < g.O; i++)
    c.output_var.push_back(symbol_variable(g.output_names[i], "output " + num(i), f));
  if (c.output_var != expected_outputs) {
    // Looks for the first position that differs or is missing, so the message can name the
    // variable expected there. If there is none, the expected list is a proper prefix of the
    // outputs and there are too many.
    for (size_t i = 0; i < expected_outputs.size(); i++)
      if (i >= c.output_var.size() || c.output_var[i] != expected_outputs[i])
        fail("output " + num(i) + " should be variable " +
             num(static_cast<uint64_t>(expected_outputs[i])) + " (one output per " +
             (truth ? "existential" : "universal") + " variable, in prefix order)");
    fail("more outputs than " + std::string(truth ? "existential" : "universal") +
         " variables");
  }
  if (!g.binary)
    for (uint64_t k = 0; k < g.A; k++)
      if ((g.lhs[k] >> 1) <= static_cast<uint64_t>(f.top))
        fail("AND gate " + num(g.lhs[k]) + " is numbered within the formula's variables");
  // Every gate used; the deepest block each gate reads.
  std::vector<bool> used(g.A, false);
  for (uint64_t l : g.outputs)
    if (gate_of[l >> 1] >= 0)
      used[static_cast<size_t>(gate_of[l >> 1])] = true;
  // Walking order backwards meets each gate after all gates that read it, so its mark is final
  // when it is reached and one pass is enough.
  for (size_t j = order.size(); j-- > 0;) {
    const uint64_t k = order[j];
    if (!used[k])
      continue;
    for (uint64_t r : {g.rhs0[k], g.rhs1[k]})
      if (gate_of[r >> 1] >= 0)
        used[static_cast<size_t>(gate_of[r >> 1])] = true;
  }
  for (uint64_t k = 0; k < g.A; k++)
    if (!used[k])
      fail("AND gate " + num(g.lhs[k]) + " is used by no output");
  // Per literal variable: the input of the deepest block it reads (-1 none).
  std::vector<int64_t> deepest(g.M + 1, -1);
  auto block_of = [&](int64_t input) {
    return input < 0
               ? -1
               : f.block[static_cast<size_t>(c.input_var[static_cast<size_t>(input)])];
  };
  for (uint64_t v = 1; v <= g.M; v++)
    if (input_of[v] >= 0)
      deepest[v] = input_of[v];
  // Order guarantees that both operands are settled before the gate takes the deeper one. A
  // constant has block -1, below the 0 of a free variable, so any real input wins over it.
  for (uint64_t k : order) {
    const int64_t a = deepest[g.rhs0[k] >> 1], b = deepest[g.rhs1[k] >> 1];
    deepest[g.lhs[k] >> 1] = block_of(a) >= block_of(b) ? a : b;
  }
  for (uint64_t i = 0; i < g.O; i++) {
    const int64_t w = deepest[g.outputs[i] >> 1];
    const int u = c.output_var[i];
    // Equality is refused too, as variables of one block may not depend on each other. With blocks
    // e 1, a 2, e 3, a countermodel's function for 2 may read 1 (block 1 < 2) but not 3 (block 3
    // >= 2). A free variable in a model has block 0, so its function can read no input at all.
    if (w >= 0 && block_of(w) >= f.block[static_cast<size_t>(u)])
      fail("the function of variable " + num(static_cast<uint64_t>(u)) + " (output " +
           num(i) + ") reads variable " +
           num(static_cast<uint64_t>(c.input_var[static_cast<size_t>(w)])) +
           ", which is not quantified before it");
  }
  return c;
}

/*------------------------------------------------------------------------*/

// matrix & (u <-> f_u) for a countermodel, -matrix & (e <-> f_e) for a
// model, as DIMACS; true when CaDiCaL finds it unsatisfiable.
void check_semantics(const Aig &g, const Formula &f, bool truth, const Checked &c,
                     const std::string &cadical, int timeout) {
  // CNF variables: the formula's own, then one per AND gate, then the
  // constant, then the selectors of -matrix.
  const int64_t top = f.top;
  // Maps AIGER variables to CNF variables. An input gets the number of its QDIMACS variable, which
  // is what ties the circuit to the matrix. Gates are renumbered above f.top, since in a binary
  // file their own numbers may coincide with formula variables. With top = 3 and two gates, the
  // gates become 4 and 5, the constant 6, and selectors start at 7.
  std::vector<int64_t> var_of(g.M + 1, 0);
  for (uint64_t i = 0; i < g.I; i++)
    var_of[g.inputs[i] >> 1] = c.input_var[i];
  int64_t next = top;
  for (uint64_t k = 0; k < g.A; k++)
    var_of[g.lhs[k] >> 1] = ++next;
  const int64_t false_var = ++next;
  var_of[0] = false_var;
  auto lit = [&](uint64_t l) {
    const int64_t v = var_of[l >> 1];
    return (l & 1) ? -v : v;
  };
  std::vector<std::vector<int64_t>> cnf;
  // CNF has no constants, so this unit clause fixes a variable to false. Literal 0 then maps to it
  // and literal 1 to its negation.
  cnf.push_back({-false_var});
  for (uint64_t k = 0; k < g.A; k++) {
    // The three clauses state x <-> (a & b): x implies each operand, and both operands together
    // imply x.
    const int64_t x = lit(g.lhs[k]), a = lit(g.rhs0[k]), b = lit(g.rhs1[k]);
    cnf.push_back({-x, a});
    cnf.push_back({-x, b});
    cnf.push_back({x, -a, -b});
  }
  for (uint64_t i = 0; i < g.O; i++) {
    const int64_t u = c.output_var[i], o = lit(g.outputs[i]);
    cnf.push_back({-u, o});
    cnf.push_back({u, -o});
  }
  if (!truth) {
    for (const std::vector<int> &cl : f.clauses)
      cnf.push_back(std::vector<int64_t>(cl.begin(), cl.end()));
  } else {
    std::vector<int64_t> some;
    // The negated matrix says that some clause is false. Each clause gets a selector that, when
    // true, makes all its literals false; clause {1, -2} with selector 7 gives {-7, -1} and {-7,
    // 2}. One direction is enough, because the last clause demands a true selector. With no
    // clauses that last clause is empty and the CNF unsatisfiable, as fits a matrix that is
    // trivially true.
    for (const std::vector<int> &cl : f.clauses) {
      const int64_t s = ++next;
      some.push_back(s);
      for (int l : cl)
        cnf.push_back({-s, -static_cast<int64_t>(l)});
    }
    cnf.push_back(some);
  }
  char name[] = "/tmp/cert_check_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0)
    trouble("cannot make a temporary file");
  FILE *out = fdopen(fd, "w");
  // The header needs the final variable and clause counts, so the whole CNF is collected in memory
  // before anything is written.
  std::fprintf(out, "p cnf %lld %zu\n", static_cast<long long>(next), cnf.size());
  for (const std::vector<int64_t> &cl : cnf) {
    for (int64_t l : cl)
      std::fprintf(out, "%lld ", static_cast<long long>(l));
    std::fputs("0\n", out);
  }
  // Flushing first brings out errors of buffered writes, such as a full disk. Without this the
  // solver could be handed a truncated formula.
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  std::fclose(out);
  if (!written) {
    std::remove(name);
    trouble("cannot write the temporary file " + std::string(name));
  }
  const std::string command = "'" + cadical + "' -q -t " + std::to_string(timeout) +
                              " '" + name + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // Removed before the exit status is judged, because both fail and trouble leave the function by
  // throwing.
  std::remove(name);
  // Becomes -1 when the shell could not be started or did not exit normally, which falls through
  // to trouble below.
  const int code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Exit codes 10 and 20 are the SAT solver convention for satisfiable and unsatisfiable. Only 20
  // lets the function return; anything else, such as a timeout or a command that was not found,
  // gives no verdict.
  if (code == 10)
    fail(std::string(truth ? "the model" : "the countermodel") +
         " fails: CaDiCaL finds an assignment of the inputs for which the " +
         (truth ? "matrix is false" : "matrix is true"));
  if (code != 20)
    trouble("CaDiCaL gave no answer (exit " + std::to_string(code) + ")");
}

} // namespace

int main(int argc, char **argv) {
  std::string cadical = "cadical";
  int timeout = 600;
  // Stays -1 until a mode is given and becomes -2 on an unknown option; both lead to the usage
  // message. If both modes are given, the last one counts.
  int truth = -1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // An option without its value fails this test and ends in the branch for unknown options. A
    // timeout that is not a number becomes 0 through atoi and is refused by the check after the
    // loop.
    if (a == "--cadical" && i + 1 < argc)
      cadical = argv[++i];
    else if (a == "--timeout" && i + 1 < argc)
      timeout = std::atoi(argv[++i]);
    else if (a == "--true")
      truth = 1;
    else if (a == "--false")
      truth = 0;
    else if (!a.empty() && a[0] == '-') {
      truth = -2;
      break;
    } else
      files.push_back(a);
  }
  if (truth < 0 || files.size() != 2 || timeout <= 0) {
    std::fprintf(stderr, "usage: cert_check [--cadical PATH] [--timeout SECONDS] "
                         "--false|--true FORMULA AIGER\n");
    return 2;
  }
  // The order of the stages matters: check_structure fills the tables and the gate order that
  // check_conventions indexes with, and check_semantics builds its CNF from literals and port
  // variables that both have already accepted.
  try {
    const Formula f = read_qdimacs(read_file(files[0]));
    const Aig g = read_aiger(read_file(files[1]));
    std::vector<int64_t> gate_of, input_of;
    const std::vector<uint64_t> order = check_structure(g, gate_of, input_of);
    const Checked c = check_conventions(g, f, truth == 1, gate_of, input_of, order);
    check_semantics(g, f, truth == 1, c, cadical, timeout);
  } catch (const Invalid &e) {
    std::printf("invalid: %s\n", e.reason.c_str());
    return 1;
  } catch (const Trouble &e) {
    std::printf("cert_check: %s\n", e.reason.c_str());
    return 2;
  }
  std::printf("valid\n");
  return 0;
}
