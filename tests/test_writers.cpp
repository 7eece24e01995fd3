// Byte-level tests of the three output writers: ClauseWriter (.rup/.qrat
// lines), GRATManager (the reversed binary proof and its spill files) and the
// certificate circuits (.cert).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "aig_circuit.h"
#include "clause_writer.h"
#include "cnf_circuit.h"
#include "grat_manager.h"
#include "output_buffer.h"

#include "test_support.h"

namespace {

using test_support::slurp;

using TempDir = test_support::ScratchDirTest;

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Decodes the file as 32-bit values, least significant byte first, whatever
// the byte order of the machine.
std::vector<int32_t> read_le_values(const std::string &path) {
  std::string bytes = slurp(path);
  EXPECT_EQ(bytes.size() % 4, 0u) << path;
  std::vector<int32_t> values;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t u = 0;
    for (int b = 3; b >= 0; b--)
      u = (u << 8) | static_cast<unsigned char>(bytes[i + b]);
    values.push_back(static_cast<int32_t>(u));
  }
  return values;
}

std::string capture_stdout(const std::function<void()> &action) {
  std::ostringstream captured;
  std::streambuf *old = std::cout.rdbuf(captured.rdbuf());
  action();
  std::cout.rdbuf(old);
  return captured.str();
}

/*------------------------------------------------------------------------*/
// ClauseWriter

using ClauseWriterTest = TempDir;

// Decimal text of every small number (the table) and of the edges of the
// longer ones, both signs, against the standard library's.
TEST(FormatInt, MatchesToString) {
  std::vector<int> values;
  for (int v = 0; v <= 20000; v++)
    values.push_back(v);
  for (int v : {99999, 100000, 999999999, 1000000000, 2147483647})
    values.push_back(v);
  for (int v : values)
    for (int w : {v, -v}) {
      char text[16];
      std::fill(text, text + sizeof text, 'x');
      char *end = format_int(text, w);
      ASSERT_EQ(std::string(text, static_cast<size_t>(end - text)), std::to_string(w));
      ASSERT_LE(end - text, 11);
    }
}

TEST_F(ClauseWriterTest, WritesClauseLinesAndCountsThem) {
  const std::string file = path("p.rup");
  {
    ClauseWriter w(file);
    w.write_clause({1, -2, 3});
    EXPECT_EQ(w.clause_count, 1);
    w.write_clause({});
    EXPECT_EQ(w.clause_count, 2);
    w.write_clause({-2147483647, 2147483647, 5, 5});
    EXPECT_EQ(w.clause_count, 3);
  }
  EXPECT_EQ(slurp(file), "1 -2 3 0\n"
                         "0\n"
                         "-2147483647 2147483647 5 5 0\n");
}

TEST_F(ClauseWriterTest, RawPiecesAreNotCounted) {
  const std::string file = path("p.qrat");
  {
    ClauseWriter w(file);
    w << "e " << 7 << " " << 3 << " 0"
      << "\n";
    EXPECT_EQ(w.clause_count, 0);
    w << "u " << -4 << " ";
    w.write_clause({-4, 9});
    EXPECT_EQ(w.clause_count, 1);
  }
  EXPECT_EQ(slurp(file), "e 7 3 0\nu -4 -4 9 0\n");
}

// A line written to a twin is formatted once and appears in both files, also
// across buffer flushes and for a clause longer than a whole buffer.
TEST_F(ClauseWriterTest, TwinGetsTheSameLines) {
  const std::string a = path("p.rup"), b = path("p.qrat");
  std::vector<int> huge(200000);
  for (size_t i = 0; i < huge.size(); i++)
    huge[i] = static_cast<int>(i % 2 ? i : -i) - 1000000000;
  std::string expected_a, expected_b;
  {
    ClauseWriter w(a), twin(b);
    twin << "u ";
    expected_b += "u ";
    for (int i = 1; i <= 100000; i++) {
      const std::vector<int> clause = {i, -2 * i, 1000000000 + i};
      w.write_clause(clause, twin);
      std::string line = std::to_string(i) + " " + std::to_string(-2 * i) + " " +
                         std::to_string(1000000000 + i) + " 0\n";
      expected_a += line;
      expected_b += line;
      if (i == 50000) {
        w.write_clause(huge, twin);
        std::string long_line;
        for (int l : huge)
          long_line += std::to_string(l) + " ";
        long_line += "0\n";
        expected_a += long_line;
        expected_b += long_line;
      }
    }
    EXPECT_EQ(w.clause_count, 100001);
    EXPECT_EQ(twin.clause_count, 100001);
  }
  EXPECT_EQ(slurp(a), expected_a);
  EXPECT_EQ(slurp(b), expected_b);
}

// The writer's own large buffer must outlive the stream: the destructor
// flushes whatever is still pending.
TEST_F(ClauseWriterTest, DestructionFlushesPendingLines) {
  const std::string file = path("many.rup");
  std::string expected;
  {
    ClauseWriter w(file);
    for (int i = 1; i <= 20; i++) {
      w.write_clause({i, -i});
      expected += std::to_string(i) + " " + std::to_string(-i) + " 0\n";
    }
    EXPECT_EQ(w.clause_count, 20);
  }
  EXPECT_EQ(slurp(file), expected);
}

TEST_F(ClauseWriterTest, TruncatesAnExistingFile) {
  const std::string file = path("old.rup");
  std::ofstream(file) << "stale content that must go\n";
  {
    ClauseWriter w(file);
    w.write_clause({2});
  }
  EXPECT_EQ(slurp(file), "2 0\n");
  { ClauseWriter w(file); }
  EXPECT_EQ(slurp(file), "");
}

void expect_every_byte_kept(const std::string &file, bool in_thread) {
  const size_t block = OutputBuffer::buffer_capacity();
  std::string expected;
  uint64_t state = 12345;
  auto next = [&](uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % n;
  };
  {
    OutputBuffer out(file);
    if (in_thread)
      out.write_in_thread();
    for (int op = 0; op < 20000; op++) {
      switch (next(5)) {
      case 0: { // a piece of text, now and then one block long or longer
        const size_t sizes[] = {1, 7, 100, block - 1, block, block + 1, 3 * block + 5};
        const size_t n = next(10) ? next(200) : sizes[next(7)];
        std::string text(n, static_cast<char>('a' + next(26)));
        out.write(text.data(), text.size());
        expected += text;
        break;
      }
      case 1:
        out.put('\n');
        expected += '\n';
        break;
      case 2: {
        const int v = static_cast<int>(next(4294967295u)) - 2147483647;
        out << v;
        expected += std::to_string(v);
        break;
      }
      case 3: { // a clause line, now and then longer than a block
        std::vector<int> lits(next(20) ? next(40) : 2 * block / 11);
        for (int &l : lits) {
          l = static_cast<int>(next(2000000000)) - 1000000000;
          expected += std::to_string(l) + " ";
        }
        out.write_literals(lits.begin(), lits.end());
        break;
      }
      case 4: { // formatted in place behind a reservation
        const size_t n = next(3) ? 12 : block;
        char *d = out.make_room(n);
        for (size_t i = 0; i + 2 < n; i += 12)
          d = format_int(d, static_cast<int>(i));
        *d++ = '.';
        out.commit(d);
        for (size_t i = 0; i + 2 < n; i += 12)
          expected += std::to_string(i);
        expected += '.';
        break;
      }
      }
    }
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ(slurp(file), expected);
}

// The buffer writes whole blocks and carries what formatting put behind one
// over to the next: a random mix of every operation, with pieces shorter
// than, equal to and several times longer than a block, must reach the file
// byte for byte, written in the caller's thread or in one of its own.
TEST_F(ClauseWriterTest, OutputBufferKeepsEveryByteAcrossBlocks) {
  for (const bool in_thread : {false, true}) {
    SCOPED_TRACE(in_thread ? "in a thread" : "in the caller's thread");
    const std::string file = path(in_thread ? "mixed_in_thread.txt" : "mixed.txt");
    expect_every_byte_kept(file, in_thread);
  }
}

// A write that fails in the writing thread makes the output not good once
// it is closed, with no write after it; the writer is never held up.
TEST_F(ClauseWriterTest, OutputBufferWrittenInAThreadReportsAFailedWrite) {
  void (*const old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::string file = path("cut.txt");
  bool good = true;
  {
    OutputBuffer out(file);
    out.write_in_thread();
    const std::string text(1000, 'x');
    for (int i = 0; i < 10000; i++) // 10 MB, ten times the limit
      out.write(text.data(), text.size());
    out.close();
    good = out.good();
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(good);
}
/*------------------------------------------------------------------------*/
// GRATManager

using GRATTest = TempDir;

TEST_F(GRATTest, WritesTheStreamReversedWithLemmasResolved) {
  const std::string file = path("p.qrp.grat");
  GRATManager g(file, 10000000);
  g.open_proof();
  g.open_rup_lemma(-1);
  g.unit(4);
  g.close_rup_lemma(2);
  g.conflict_clause(7);
  EXPECT_EQ(g.buffer, (std::vector<int32_t>{6, 0, 3, -1, 4, 0, 2, 5, 7}));
  g.write_grat_proof(10);
  EXPECT_EQ(slurp(file).size(), 36u);
  EXPECT_EQ(read_le_values(file), (std::vector<int32_t>{7, 5, 2, 0, 4, 11, 3, 0, 6}));
  // The buffer keeps the resolved values.
  EXPECT_EQ(g.buffer, (std::vector<int32_t>{6, 0, 3, 11, 4, 0, 2, 5, 7}));
}

TEST_F(GRATTest, EmptyProofIsEightBytes) {
  const std::string file = path("e.grat");
  GRATManager g(file, 10000000);
  g.open_proof();
  g.write_grat_proof(100);
  EXPECT_EQ(slurp(file), std::string("\0\0\0\0\6\0\0\0", 8));
}

TEST_F(GRATTest, AppendOperationsProduceTheirItems) {
  GRATManager g(path("x.grat"), 10);
  g.unit_clause(8);
  g.unit_clauses({4, 5});
  g.delete_clauses({9});
  g.unit_sequence({1, 2});
  g.rev_unit_sequence({4, 5, 6});
  g.rev_unit_sequence({});
  EXPECT_EQ(g.buffer,
            (std::vector<int32_t>{1, 8, 0, 1, 4, 5, 0, 2, 9, 0, 1, 2, 6, 5, 4}));
  EXPECT_FALSE(file_exists(path("x.grat"))); // nothing is written before the end
}

// A proof with several lemmas, hints and units, appended in a fixed order.
// spill_after lists the item numbers after which the buffer is spilled.
void build_proof(GRATManager &g, const std::vector<int> &spill_after) {
  auto maybe_spill = [&](int item) {
    for (int s : spill_after)
      if (s == item)
        g.dump_buffer();
  };
  g.open_proof();
  maybe_spill(0);
  for (int k = 1; k <= 6; k++) {
    g.open_rup_lemma(-k);
    g.unit(k + 20);
    g.rev_unit_sequence({-(k - 1 > 0 ? k - 1 : 1), 3});
    g.close_rup_lemma(40 + k);
    if (k % 2 == 0)
      g.unit_clause(-k);
    maybe_spill(k);
  }
  g.conflict_clause(-6);
}

TEST_F(GRATTest, SpillsLeaveTheFileUnchanged) {
  const int base = 1000;
  GRATManager plain(path("plain.grat"), 10000000);
  build_proof(plain, {});
  plain.write_grat_proof(base);
  const std::string expected = slurp(path("plain.grat"));
  ASSERT_EQ(expected.size(), 4 * (2 + 6 * 7 + 3 * 3 + 2));

  const std::vector<std::vector<int>> schedules = {
      {0}, {3}, {1, 2, 3, 4, 5, 6}, {0, 6}, {2, 2, 5}};
  int run = 0;
  for (const auto &schedule : schedules) {
    const std::string file = path("spilled" + std::to_string(run++) + ".grat");
    GRATManager g(file, 4);
    build_proof(g, schedule);
    EXPECT_EQ(g.dump_count, schedule.size());
    for (size_t n = 0; n < schedule.size(); n++)
      EXPECT_TRUE(file_exists(file + std::to_string(n))) << file << n;
    g.write_grat_proof(base);
    EXPECT_EQ(slurp(file), expected) << file;
    EXPECT_EQ(g.dump_count, 0u);
    for (size_t n = 0; n < schedule.size(); n++)
      EXPECT_FALSE(file_exists(file + std::to_string(n))) << file << n;
  }
}

TEST_F(GRATTest, SpillFileHoldsTheRawBuffer) {
  const std::string file = path("s.grat");
  GRATManager g(file, 1);
  g.open_proof();
  g.open_rup_lemma(-3);
  g.dump_buffer();
  EXPECT_TRUE(g.buffer.empty());
  EXPECT_EQ(g.dump_count, 1u);
  EXPECT_EQ(read_le_values(file + "0"), (std::vector<int32_t>{6, 0, 3, -3}));
  g.read_buffer();
  EXPECT_EQ(g.dump_count, 0u);
  EXPECT_EQ(g.buffer, (std::vector<int32_t>{6, 0, 3, -3}));
}

TEST_F(GRATTest, HumanReadableListing) {
  GRATManager g(path("h.grat"), 10000000);
  g.open_proof();
  g.unit_clauses({8, 9});
  g.open_rup_lemma(12);
  g.unit(4);
  g.unit(7);
  g.close_rup_lemma(2);
  g.conflict_clause(12);
  EXPECT_EQ(capture_stdout([&] { g.display_grat_proof_human_readable(); }),
            "UNIT: 8 9\nRUP 12: 4 7 CFLT: 2\nCONFLICT: 12\n");

  GRATManager h(path("i.grat"), 10000000);
  h.open_proof();
  h.open_rup_lemma(-1);
  h.close_rup_lemma(3);
  h.delete_clauses({5, 6});
  h.unit_clause(-1);
  h.conflict_clause(-1);
  h.write_grat_proof(20);
  EXPECT_EQ(capture_stdout([&] { h.display_grat_proof_human_readable(); }),
            "RUP 21: CFLT: 3\nDEL: 5 6\nUNIT: 21\nCONFLICT: 21\n");
}

/*------------------------------------------------------------------------*/
// Certificate circuits

const std::string placeholder = "p cnf ____________________ ____________________\n";

std::string problem_line(int vars, int clauses) {
  std::string text = std::to_string(vars) + " " + std::to_string(clauses);
  return "p cnf " + text + std::string(41 - text.size(), ' ') + "\n";
}

enum class Kind { cnf, aig };

std::unique_ptr<Circuit> make_circuit(Kind kind, const std::string &file) {
  if (kind == Kind::aig)
    return std::unique_ptr<Circuit>(new AIGCircuit(file));
  return std::unique_ptr<Circuit>(new CNFCircuit(file));
}

class CircuitTest : public TempDir, public ::testing::WithParamInterface<Kind> {
protected:
  std::string file() const { return path("p.qrp.cert"); }
};

TEST_P(CircuitTest, FreshFileHoldsThePlaceholder) {
  auto c = make_circuit(GetParam(), file());
  EXPECT_EQ(c->clause_count, 0);
  c->close_circuit();
  EXPECT_EQ(slurp(file()), placeholder);
  EXPECT_EQ(placeholder.size(), 48u);
}

TEST_P(CircuitTest, CloseWithoutGates) {
  auto c = make_circuit(GetParam(), file());
  c->close_circuit(5);
  EXPECT_EQ(slurp(file()), "p cnf 5 0" + std::string(38, ' ') + "\n");
}

struct GateCase {
  const char *name;
  std::function<void(Circuit &)> add;
  const char *lines;
  int count;
};

const std::vector<int> lits = {1, -2, 3};

const GateCase gate_cases[] = {
    {"or",
     [](Circuit &c) {
       c.or_gate(9, std::vector<int>{1, -2});
     },
     "-1 9 0\n2 9 0\n1 -2 -9 0\n", 3},
    {"and",
     [](Circuit &c) {
       c.and_gate(9, std::vector<int>{1, -2});
     },
     "1 -9 0\n-2 -9 0\n-1 2 9 0\n", 3},
    {"or pair", [](Circuit &c) { c.or_gate(9, 1, -2); }, "-1 9 0\n2 9 0\n1 -2 -9 0\n", 3},
    {"and pair", [](Circuit &c) { c.and_gate(9, 1, -2); }, "1 -9 0\n-2 -9 0\n-1 2 9 0\n",
     3},
    {"or empty", [](Circuit &c) { c.or_gate(4, std::vector<int>{}); }, "-4 0\n", 1},
    {"and empty", [](Circuit &c) { c.and_gate(4, std::vector<int>{}); }, "4 0\n", 1},
    {"or range", [](Circuit &c) { c.or_gate(7, lits.cbegin() + 1, lits.cend()); },
     "2 7 0\n-3 7 0\n-2 3 -7 0\n", 3},
    {"or reverse", [](Circuit &c) { c.or_gate(7, lits.crbegin(), lits.crend()); },
     "-3 7 0\n2 7 0\n-1 7 0\n3 -2 1 -7 0\n", 4},
    {"and reverse", [](Circuit &c) { c.and_gate(7, lits.crbegin(), lits.crend()); },
     "3 -7 0\n-2 -7 0\n1 -7 0\n-3 2 -1 7 0\n", 4},
    {"equiv", [](Circuit &c) { c.equiv_gate(5, 2, -3); },
     "-5 -2 -3 0\n-5 2 3 0\n5 2 -3 0\n5 -2 3 0\n", 4},
    {"ite", [](Circuit &c) { c.ite_gate(6, 1, 2, -3); },
     "1 -2 6 0\n1 2 -6 0\n-1 3 6 0\n-1 -3 -6 0\n", 4},
    {"plain clauses",
     [](Circuit &c) {
       c.bincls(1, -2);
       c.tercls(-3, 4, 5);
     },
     "1 -2 0\n-3 4 5 0\n", 2},
    // Variables 5, 1029 and 2053 share a slot of the cache of digits.
    {"pairs sharing digit slots",
     [](Circuit &c) {
       c.or_gate(2053, 5, -1029);
       c.and_gate(5, 1029, -2053);
     },
     "-5 2053 0\n1029 2053 0\n5 -1029 -2053 0\n1029 -5 0\n-2053 -5 0\n-1029 2053 5 0\n",
     6},
    // Numbers following the one formatted before, with carries.
    {"pairs numbered in sequence",
     [](Circuit &c) {
       c.or_gate(10, 8, 9);
       c.and_gate(1001, 999, -1000);
       c.or_gate(1301, -1299, 1300);
     },
     "-8 10 0\n-9 10 0\n8 9 -10 0\n"
     "999 -1001 0\n-1000 -1001 0\n-999 1000 1001 0\n"
     "1299 1301 0\n-1300 1301 0\n-1299 1300 -1301 0\n",
     9},
};

TEST_P(CircuitTest, GateClausesInOrder) {
  for (const GateCase &gate : gate_cases) {
    SCOPED_TRACE(gate.name);
    auto c = make_circuit(GetParam(), file());
    gate.add(*c);
    EXPECT_EQ(c->clause_count, gate.count);
    c->close_circuit();
    EXPECT_EQ(slurp(file()), placeholder + gate.lines);
  }
}

TEST_P(CircuitTest, ProblemLineAfterGates) {
  auto c = make_circuit(GetParam(), file());
  c->or_gate(9, std::vector<int>{1, -2});
  c->bincls(9, 3);
  c->equiv_gate(-2147483647, 2147483647, 1);
  EXPECT_EQ(c->clause_count, 8);
  c->close_circuit(2147483647);
  EXPECT_EQ(slurp(file()), problem_line(2147483647, 8) +
                               "-1 9 0\n2 9 0\n1 -2 -9 0\n9 3 0\n"
                               "2147483647 -2147483647 1 0\n"
                               "2147483647 2147483647 -1 0\n"
                               "-2147483647 2147483647 1 0\n"
                               "-2147483647 -2147483647 -1 0\n");
  EXPECT_EQ(problem_line(2147483647, 8).size(), 48u);
}

// A gate whose long clause is longer than the lines of a gate are collected
// in before they go to the file, with numbers of every length.
TEST_P(CircuitTest, WideGateWithLongNumbers) {
  std::vector<int> inputs;
  for (int i = 0; i < 1500; i++)
    inputs.push_back(i % 2 ? -(2147483647 - i) : 1 + i * 7);
  auto c = make_circuit(GetParam(), file());
  c->and_gate(-2147483647, inputs);
  EXPECT_EQ(c->clause_count, 1501);
  c->close_circuit();
  std::string expected = placeholder, last;
  for (int lit : inputs) {
    expected += std::to_string(lit) + " 2147483647 0\n";
    last += std::to_string(-lit) + " ";
  }
  EXPECT_EQ(slurp(file()), expected + last + "-2147483647 0\n");
}

// Every id a circuit returns names the clause the file holds at that
// position (id_base clauses come before the certificate's first), read back
// as a set of literals: the layouts say what each clause is, not how it is
// spelled.
TEST_P(CircuitTest, ReturnedIdsNameTheClausesWritten) {
  using Clause = std::vector<int>;
  std::vector<std::pair<int, Clause>> named;
  auto c = make_circuit(GetParam(), file());
  c->id_base = 100;
  EXPECT_EQ(c->last_id(), 100);
  c->bincls(1, 2); // a clause no one names

  named.push_back({c->bincls(-3, 4), {-3, 4}});
  named.push_back({c->tercls(5, -6, 7), {5, -6, 7}});

  const int before_or = c->last_id();
  const OrGateIds o = c->or_gate(9, std::vector<int>{1, -2, 3});
  const OrGateIds expected_o = gate_ids_after<OrGateIds>(before_or, 3);
  EXPECT_EQ(o.first, expected_o.first);
  EXPECT_EQ(o.inputs, 3);
  named.push_back({o.input(0), {-1, 9}});
  named.push_back({o.input(1), {2, 9}});
  named.push_back({o.input(2), {-3, 9}});
  named.push_back({o.all_inputs(), {1, -2, 3, -9}});

  const AndGateIds a = c->and_gate(10, std::vector<int>{4, -5});
  named.push_back({a.input(0), {4, -10}});
  named.push_back({a.input(1), {-5, -10}});
  named.push_back({a.all_inputs(), {-4, 5, 10}});

  const OrGateIds op = c->or_gate(11, -6, 7);
  named.push_back({op.input(0), {6, 11}});
  named.push_back({op.input(1), {-7, 11}});
  named.push_back({op.all_inputs(), {-6, 7, -11}});

  const AndGateIds ap = c->and_gate(12, 8, -9);
  named.push_back({ap.input(0), {8, -12}});
  named.push_back({ap.input(1), {-9, -12}});
  named.push_back({ap.all_inputs(), {-8, 9, 12}});

  const std::vector<int> range = {1, 2, -3};
  const OrGateIds orev = c->or_gate(13, range.crbegin(), range.crend());
  named.push_back({orev.input(0), {3, 13}});
  named.push_back({orev.input(1), {-2, 13}});
  named.push_back({orev.input(2), {-1, 13}});
  named.push_back({orev.all_inputs(), {1, 2, -3, -13}});
  const AndGateIds arange = c->and_gate(14, range.cbegin() + 1, range.cend());
  named.push_back({arange.input(0), {2, -14}});
  named.push_back({arange.input(1), {-3, -14}});
  named.push_back({arange.all_inputs(), {-2, 3, 14}});

  const OrGateIds empty = c->or_gate(15, std::vector<int>{});
  EXPECT_EQ(empty.inputs, 0);
  named.push_back({empty.all_inputs(), {-15}});

  const EquivGateIds e = c->equiv_gate(16, 2, -3);
  named.push_back({e.b_from_a(), {-16, -2, -3}});
  named.push_back({e.not_b_from_not_a(), {-16, 2, 3}});
  named.push_back({e.g_from_neither(), {16, 2, -3}});
  named.push_back({e.g_from_both(), {16, -2, 3}});
  EXPECT_EQ(e.last(), e.g_from_both());

  const IteGateIds i = c->ite_gate(17, 1, 2, -3);
  named.push_back({i.g_from_a(), {1, -2, 17}});
  named.push_back({i.not_g_from_not_a(), {1, 2, -17}});
  named.push_back({i.g_from_b(), {-1, 3, 17}});
  named.push_back({i.not_g_from_not_b(), {-1, -3, -17}});
  EXPECT_EQ(i.last(), c->last_id());

  c->close_circuit(17);
  std::vector<Clause> lines;
  std::istringstream text(slurp(file()).substr(48));
  for (std::string line; std::getline(text, line);) {
    std::istringstream in(line);
    Clause clause;
    for (int lit; in >> lit && lit != 0;)
      clause.push_back(lit);
    std::sort(clause.begin(), clause.end());
    lines.push_back(clause);
  }
  ASSERT_EQ(static_cast<int>(lines.size()), c->clause_count);
  EXPECT_EQ(c->last_id(), 100 + c->clause_count);
  std::vector<bool> seen(lines.size(), false);
  for (auto &[id, clause] : named) {
    SCOPED_TRACE(id);
    ASSERT_GT(id, 100);
    ASSERT_LE(id, c->last_id());
    std::sort(clause.begin(), clause.end());
    EXPECT_EQ(lines[id - 101], clause);
    EXPECT_FALSE(seen[id - 101]) << "two names for one clause";
    seen[id - 101] = true;
  }
  // Only the first plain clause is left unnamed.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 1);
  EXPECT_FALSE(seen[0]);
}

INSTANTIATE_TEST_SUITE_P(Variants, CircuitTest, ::testing::Values(Kind::cnf, Kind::aig),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                           return info.param == Kind::cnf ? "CNF" : "AIG";
                         });

// The AIG variant writes every clause the CNF variant writes, the plain
// clauses included, so that the ids handed out match the file's lines.
TEST_F(TempDir, AIGFileEqualsCNFFile) {
  auto drive = [](Circuit &c) {
    c.or_gate(10, std::vector<int>{1, 2, -3});
    c.bincls(-11, 4);
    c.tercls(11, -4, 5);
    c.equiv_gate(12, 11, 5);
    c.and_gate(13, std::vector<int>{12, -10});
    c.bincls(13, 12);
    c.close_circuit(13);
  };
  auto cnf = make_circuit(Kind::cnf, path("a.cnf.cert"));
  auto aig = make_circuit(Kind::aig, path("a.aig.cert"));
  drive(*cnf);
  drive(*aig);
  EXPECT_EQ(cnf->clause_count, aig->clause_count);
  const std::string cnf_text = slurp(path("a.cnf.cert"));
  EXPECT_EQ(slurp(path("a.aig.cert")), cnf_text);
  EXPECT_EQ(cnf_text.substr(0, 48), problem_line(13, 14));
  // One line per counted clause after the problem line.
  EXPECT_EQ(std::count(cnf_text.begin(), cnf_text.end(), '\n'), 1 + 14);
}

TEST_F(TempDir, CertificateTruncatesAnExistingFile) {
  std::ofstream(path("old.cert")) << std::string(200, 'x') << "\n";
  CNFCircuit c(path("old.cert"));
  c.close_circuit(1);
  EXPECT_EQ(slurp(path("old.cert")), problem_line(1, 0));
}

} // namespace
