// Hand-written bad inputs run through the kelvorn binary. Each case states
// its outcome: a rejection (exit status 1, the exact messages, no "OK", the
// .rup, .grat and .cert files removed) or, where the input is still a valid
// proof, "OK" with outputs that the independent GRAT checker accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::no_formula;
using test_support::RunResult;
using test_support::usage;
using test_support::write_file;

// Input texts. A null formula names none; `directory` makes the input a
// directory of that name, `fifo` a named pipe; with `device` nothing is
// placed, and the proof's name is the path of a device (/dev/null).
const char *const directory = "<directory>";
const char *const fifo = "<fifo>";
const char *const device = "<device>";

const char *const f_unit_pair = "p cnf 1 2\ne 1 0\n1 0\n-1 0\n";
const char *const p_unit_pair =
    "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n";
const char *const z_unit_pair = "e 1 0\n1 0 1 0 0\n2 0 -1 0 0\n3 0 0 1 2 0\n";
const char *const f_three = "p cnf 3 4\ne 1 2 3 0\n1 2 3 0\n-1 0\n-2 0\n-3 0\n";

struct BadInput {
  const char *name;
  const char *proof_name; // file name, its suffix tells nothing to kelvorn
  const char *proof;
  const char *formula;
  bool ok;              // "OK" and outputs that check
  const char *expected; // standard output; {proof}, {formula}, {usage} filled in
  const char *err;      // standard error
  // Where the formula is written (beside the proof), and a symbolic link
  // made beside the proof before the run, pointing at the file `link_target`
  // there.
  const char *formula_name = "f.qdimacs";
  const char *link = nullptr;
  const char *link_target = nullptr;
};

const BadInput cases[] = {
    // Empty and unusable inputs.
    {"EmptyProof", "p.qrp", "", f_unit_pair, false, "Error: no empty constraint found\n",
     "FAIL\n"},
    {"EmptyFormula", "p.qrp", p_unit_pair, "", false,
     "ERROR: formula line 1: expected the problem line \"p cnf <variables> "
     "<clauses>\"\n",
     "FAIL\n"},
    {"ProofIsDirectory", "p.qrp", directory, f_unit_pair, false,
     "kelvorn ERROR: Unable to access file {proof}\n{usage}", ""},
    {"FormulaIsDirectory", "p.qrp", p_unit_pair, directory, false,
     "kelvorn ERROR: Unable to access file {formula}\n{usage}", ""},
    {"HeaderWithoutBody", "p.qrp", "p qrp 1 2\ne 1 0\n", f_unit_pair, false,
     "Error: no empty constraint found\n", "FAIL\n"},
    {"BodyOfBlankLinesQrp", "p.qrp", "p qrp 1 2\ne 1 0\n\n \n\t\nr UNSAT\n", f_unit_pair,
     false, "Error: no empty constraint found\n", "FAIL\n"},
    // Without a formula a blank line used to be an empty axiom, and OK.
    {"BodyOfBlankLinesZorv", "p.zorv", "\n\n", nullptr, false,
     "{no_formula}Error: no empty constraint found\n", "FAIL\n"},
    {"BlankLinesBetweenLines", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n\n2 -1 0 0\n\n3 0 1 2 0\n\nr UNSAT\n", f_unit_pair, true,
     "OK\n", ""},

    // Cut-off traces.
    {"CutAfterId", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2", f_unit_pair, false,
     "QRP syntax error: expected a 0 token (offending line 4 shown below)\n2\n",
     "FAIL\n"},
    {"CutInSign", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -", f_unit_pair, false,
     "QRP syntax error: expected a 0 token (offending line 4 shown below)\n2 -\n",
     "FAIL\n"},
    {"CutInLiterals", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1", f_unit_pair, false,
     "QRP syntax error: expected a 0 token (offending line 4 shown below)\n2 -1\n",
     "FAIL\n"},
    // A trace cut anywhere in its last proof line lacks the result line: "13 0
    // 1 12 0" cut to "13 0 1 1" would read as the resolvent of (1) with itself.
    {"CutInParentId", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n12 -1 0 0\n13 0 1 1",
     f_unit_pair, false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" as line 6, "
     "found the end of the trace\n",
     "FAIL\n"},
    {"CutAfterFirstParent", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 ",
     f_unit_pair, false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" as line 6, "
     "found the end of the trace\n",
     "FAIL\n"},
    {"CutBeforeLastZero", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2",
     f_unit_pair, false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" as line 6, "
     "found the end of the trace\n",
     "FAIL\n"},
    {"CutInResultLine", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UN",
     f_unit_pair, false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" (offending "
     "line 6 shown below)\nr UN\n",
     "FAIL\n"},
    // The parent list may lack its closing 0.
    {"NoLastZero", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2\nr UNSAT\n",
     f_unit_pair, true, "OK\n", ""},

    // The header: "p qrp", two counts below 2^31, blanks between and after.
    {"HeaderWithoutCounts", "p.qrp",
     "p qrp\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp\n",
     "FAIL\n"},
    {"HeaderOfOtherFormat", "p.qrp",
     "p foo 2 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np foo 2 2\n",
     "FAIL\n"},
    {"HeaderWithThreeCounts", "p.qrp",
     "p qrp 2 2 7\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp 2 2 7\n",
     "FAIL\n"},
    {"HeaderNegativeCount", "p.qrp",
     "p qrp -1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp -1 2\n",
     "FAIL\n"},
    {"HeaderSignedCount", "p.qrp",
     "p qrp 1 +2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp 1 +2\n",
     "FAIL\n"},
    {"HeaderNoNumbers", "p.qrp",
     "p qrp a b\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp a b\n",
     "FAIL\n"},
    {"HeaderCountBeyond32Bits", "p.qrp",
     "p qrp 99999999999 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp 99999999999 2\n",
     "FAIL\n"},
    {"HeaderCountBeyondInt", "p.qrp",
     "p qrp 2147483648 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp 2147483648 2\n",
     "FAIL\n"},
    {"HeaderWithoutBlank", "p.qrp",
     "p qrp1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp1 2\n",
     "FAIL\n"},
    {"HeaderEscaped", "p.qrp",
     "p qrp 1 2\x07\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the header \"p qrp <variables> <clauses>\" (offending "
     "line 1 shown below)\np qrp 1 2\\x07\n",
     "FAIL\n"},
    {"HeaderLargestCounts", "p.qrp",
     "p qrp 2147483647 02147483647\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n",
     f_unit_pair, true, "OK\n", ""},
    {"HeaderBlanks", "p.qrp",
     "p \tqrp  0\t0 \ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, true,
     "OK\n", ""},

    // The result line: "r SAT" or "r UNSAT" in either case, the last line.
    {"ResultLineLowerCase", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr unsat\n", f_unit_pair, true,
     "OK\n", ""},
    {"ResultLineOtherWord", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr maybe\n", f_unit_pair, false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" (offending "
     "line 6 shown below)\nr maybe\n",
     "FAIL\n"},
    {"ResultLineTrailingToken", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT extra\n", f_unit_pair,
     false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" (offending "
     "line 6 shown below)\nr UNSAT extra\n",
     "FAIL\n"},
    // A blank after SAT: read as it stands, the proof of truth would be a
    // refutation.
    {"ResultLineTrailingBlank", "p.qrp", "p qrp 1 1\ne 1 0\n1 1 0 0\n2 0 1 0\nr SAT \n",
     "p cnf 1 1\ne 1 0\n1 0\n", false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" (offending "
     "line 5 shown below)\nr SAT \n",
     "FAIL\n"},
    {"ResultLineEscaped", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr \x1b[2J\n", f_unit_pair, false,
     "QRP syntax error: expected the result line \"r SAT\" or \"r UNSAT\" (offending "
     "line 6 shown below)\nr \\x1b[2J\n",
     "FAIL\n"},
    {"LineAfterResultLine", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\ngarbage\n", f_unit_pair,
     false,
     "QRP syntax error: expected the end of the trace after the result line (offending "
     "line 7 shown below)\ngarbage\n",
     "FAIL\n"},
    {"BlankLineAfterResultLine", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n\n", f_unit_pair, false,
     "QRP syntax error: expected the end of the trace after the result line (offending "
     "line 7 shown below)\n\n",
     "FAIL\n"},
    // Two traces in one file, as two writers on one pipe leave them.
    {"SecondTraceAfterResultLine", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n"
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n",
     f_unit_pair, false,
     "QRP syntax error: expected the end of the trace after the result line (offending "
     "line 7 shown below)\np qrp 1 2\n",
     "FAIL\n"},
    {"LongLineAfterResultLine", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n"
     "c 123456789012345678901234567890123456789012345678901234567890123456789012345678"
     "90123456789012345678901234567890123456789012345678901234567890123456789012345678"
     "901234567890123456789012345678901234567890123456789012345678901234567890\n",
     f_unit_pair, false,
     "QRP syntax error: expected the end of the trace after the result line (offending "
     "line 7 shown below)\n"
     "c 123456789012345678901234567890123456789012345678901234567890123456789012345678"
     "90123456789012345678901234567890123456789012345678901234567890123456789012345678"
     "9012345678901234567890123456789012345678...\n",
     "FAIL\n"},
    // A Zorv trace ends at the end of the file: a result line is a line
    // without an id.
    {"ResultLineInZorv", "p.zorv", "e 1 0\n1 0 1 0 0\n2 0 -1 0 0\n3 0 0 1 2 0\nr UNSAT\n",
     f_unit_pair, false,
     "Zorv-proof syntax error: expected a proof line id (offending line 5 shown below)\n"
     "r UNSAT\n",
     "FAIL\n"},
    {"SecondTraceZorv", "p.zorv",
     "e 1 0\n1 0 1 0 0\n2 0 -1 0 0\n3 0 0 1 2 0\ne 1 0\n1 0 1 0 0\n2 0 -1 0 0\n3 0 0 1 2 "
     "0\n",
     f_unit_pair, false,
     "Zorv-proof syntax error: expected a proof line id (offending line 5 shown below)\n"
     "e 1 0\n",
     "FAIL\n"},

    // Line ends.
    {"NoFinalNewline", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT",
     f_unit_pair, true, "OK\n", ""},
    {"NoFinalNewlineZorv", "p.zorv", "e 1 0\n1 0 1 0 0\n2 0 -1 0 0\n3 0 0 1 2 0",
     f_unit_pair, true, "OK\n", ""},
    {"NoFinalNewlineFormula", "p.qrp", p_unit_pair, "p cnf 1 2\ne 1 0\n1 0\n-1 0", true,
     "OK\n", ""},
    {"CrlfProof", "p.qrp",
     "p qrp 1 2\r\ne 1 0\r\n1 1 0 0\r\n2 -1 0 0\r\n3 0 1 2 0\r\nr UNSAT\r\n", f_unit_pair,
     true, "OK\n", ""},
    {"CrlfZorv", "p.zorv", "e 1 0\r\n1 0 1 0 0\r\n2 0 -1 0 0\r\n3 0 0 1 2 0\r\n",
     f_unit_pair, true, "OK\n", ""},
    {"CrlfFormula", "p.qrp", p_unit_pair, "p cnf 1 2\r\ne 1 0\r\n1 0\r\n-1 0\r\n", true,
     "OK\n", ""},
    // The carriage return of the line end "r SAT\r\n" is no part of the word:
    // the trace is a proof of truth.
    {"CrlfResultLineOfTruth", "p.qrp",
     "p qrp 1 1\r\ne 1 0\r\n1 1 0 0\r\n2 0 1 0\r\nr SAT\r\n", "p cnf 1 1\ne 1 0\n1 0\n",
     true, "OK\n", ""},
    {"ResultLineOfTruth", "p.qrp", "p qrp 1 1\ne 1 0\n1 1 0 0\n2 0 1 0\nr SAT\n",
     "p cnf 1 1\ne 1 0\n1 0\n", true, "OK\n", ""},

    // Numbers beyond 32 bits and negative numbers.
    {"IdBeyond32Bits", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n4294967296 0 1 2 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: expected a proof line id (offending line 5 shown below)\n"
     "4294967296 0 1 2 0\n",
     "FAIL\n"},
    {"FirstLiteralBeyond32Bits", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 4294967297 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: expected a literal (offending line 3 shown below)\n"
     "1 4294967297 0 0\n",
     "FAIL\n"},
    // A later literal out of range was dropped: the axiom read as (1).
    {"LaterLiteralBeyond32Bits", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 99999999999 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: expected a literal (offending line 3 shown below)\n"
     "1 1 99999999999 0 0\n",
     "FAIL\n"},
    // The line: the step was checked as 36 from 317 and 274.
    {"LaterLiteralBeyond32BitsZorv", "p.zorv",
     "1 0 1 0 0\n318 0 36 4294967297 0 1 0\n2 0 -1 0 0\n3 0 0 1 2 0\n", nullptr, false,
     "{no_formula}Zorv-proof syntax error: expected a literal (offending line 2 shown "
     "below)\n318 0 36 4294967297 0 1 0\n",
     "FAIL\n"},
    // A parent out of range ended the parent list.
    {"ParentBeyond32Bits", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 4294967298 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: expected a parent id (offending line 5 shown below)\n"
     "3 0 1 4294967298 0\n",
     "FAIL\n"},
    // Every token of every line is checked, in the core or not.
    {"LiteralNoNumber", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n9 1 x 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: expected a literal (offending line 5 shown below)\n9 1 x 0 0\n",
     "FAIL\n"},
    {"LiteralWithStrayCharacter", "p.zorv",
     "1 0 1 0 0\n2 0 -1 0 0\n27 0 2 -3^ 0 2 0\n3 0 0 1 2 0\n", f_unit_pair, false,
     "Zorv-proof syntax error: expected a literal (offending line 3 shown below)\n"
     "27 0 2 -3^ 0 2 0\n",
     "FAIL\n"},
    {"LiteralZeroSpelledOtherwise", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 -0 5 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected a literal (offending line 3 shown below)\n"
     "1 1 -0 5 0 0\n",
     "FAIL\n"},
    {"ParentNoNumber", "p.zorv", "1 0 1 0 0\n2 0 -1 0 0\n3 0 0 1 two 0\n", f_unit_pair,
     false,
     "Zorv-proof syntax error: expected a parent id (offending line 3 shown below)\n"
     "3 0 0 1 two 0\n",
     "FAIL\n"},
    {"MoreAfterParents", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0 4\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected the end of the line after the 0 (offending line 5 "
     "shown below)\n3 0 1 2 0 4\n",
     "FAIL\n"},
    {"TypeNeitherClauseNorTerm", "p.zorv", "1 0 1 0 0\n2 2 -1 0 0\n3 0 0 1 2 0\n",
     f_unit_pair, false,
     "Zorv-proof syntax error: expected the type 0 or 1 (offending line 2 shown "
     "below)\n2 2 -1 0 0\n",
     "FAIL\n"},
    // Signs and leading zeros are numbers all the same.
    {"LiteralsWithSignsAndZeros", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 +1 0 0\n2 -01 0 0\n3 0 1 02 0\nr UNSAT\n", f_unit_pair, true,
     "OK\n", ""},
    {"PrefixVariableBeyond32Bits", "p.qrp",
     "p qrp 1 2\ne 4294967297 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair,
     false,
     "QRP syntax error: variable out of range: \"4294967297\" (offending line 2 shown "
     "below)\ne 4294967297 0\n",
     "FAIL\n"},
    // Formulas read by the rules of DIMACS readers (DepQBF among them).
    {"FormulaNumberBeyond32Bits", "p.qrp", p_unit_pair,
     "p cnf 1 2\ne 1 0\n1 99999999999 0\n-1 0\n", false,
     "ERROR: formula line 3: literal out of range: \"99999999999\"\n", "FAIL\n"},
    // Three clauses: (1), (-1), (-1); the count is read as written.
    {"FormulaLineWithTwoClauses", "p.qrp", p_unit_pair,
     "p cnf 1 2\ne 1 0\n1 0 -1 0\n-1 0\n", true,
     "WARNING: formula line 1: the problem line announces 2 clauses, the formula has "
     "3\nOK\n",
     ""},
    {"FormulaLineWithoutZero", "p.qrp", p_unit_pair, "p cnf 1 2\ne 1 0\n1 0\n-1\n", false,
     "ERROR: formula line 4: clause without its closing 0 at the end of the file\n",
     "FAIL\n"},
    {"FormulaLineWithStrayToken", "p.qrp", p_unit_pair, "p cnf 1 2\ne 1 0\n1 0\n-1 x 0\n",
     false, "ERROR: formula line 4: expected a literal, found \"x\"\n", "FAIL\n"},
    // The false formula (1)(-1) written on one line: the proof of truth from
    // the clause (1) alone is no proof of it.
    {"TwoClausesOnALineAgainstTruth", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 0 1 0\nr SAT\n", "p cnf 1 2\ne 1 0\n1 0 -1 0\n", false,
     "WARNING: Non-hitting initial term with the id 1\n", "FAIL\n"},
    // A true formula with a comment among its clauses: the comment is no
    // empty clause to refute it with.
    {"CommentAmongClauses", "p.qrp", "p qrp 2 2\na 1 0\ne 2 0\n1 0 0\nr UNSAT\n",
     "p cnf 2 2\na 1 0\ne 2 0\n1 2 0\nc note\n-1 2 0\n", false,
     "ERROR: Input clause with the id 1 does not occur in the matrix\n", "FAIL\n"},
    // DepQBF's refutation of (1 2)(-1)(-2), with the first clause over two
    // lines.
    {"ClauseOverTwoLines", "p.qrp",
     "p qrp 2 3\ne 1 2 0\n1 1 2 0 0\n2 -1 0 0\n3 -2 0 0\n4 2 0 1 2 0\n5 0 4 3 0\n"
     "r UNSAT\n",
     "p cnf 2 3\ne 1 2 0\n1\n2 0\n-1 0\n-2 0\n", true, "OK\n", ""},
    {"LeadingBlanksOnEveryFormulaLine", "p.qrp", p_unit_pair,
     " p cnf 1 2\n\te 1 0\n 1 0\n  -1 0\n", true, "OK\n", ""},
    {"BlankLinesBeforeProblemLine", "p.qrp", p_unit_pair,
     "\n\np cnf 1 2\ne 1 0\n1 0\n-1 0\n", true, "OK\n", ""},
    {"CommentsAndBlankLinesEverywhere", "p.qrp", p_unit_pair,
     "c a\n\nc b\np cnf 1 2\nc c\n\ne 1 0\nc d\n1 0\n\nc e\n-1 0\nc f\n", true, "OK\n",
     ""},
    {"PercentLineAtTheEnd", "p.qrp", p_unit_pair, "p cnf 1 2\ne 1 0\n1 0\n-1 0\n%\n0\n",
     false, "ERROR: formula line 5: expected a literal, found \"%\"\n", "FAIL\n"},
    {"FormulaWithoutProblemLine", "p.qrp", p_unit_pair, "e 1 0\n1 0\n-1 0\n", false,
     "ERROR: formula line 1: expected the problem line \"p cnf <variables> "
     "<clauses>\"\n",
     "FAIL\n"},
    {"MalformedProblemLine", "p.qrp", p_unit_pair, "p cnf x 2\ne 1 0\n1 0\n-1 0\n", false,
     "ERROR: formula line 1: malformed problem line, expected \"p cnf <variables> "
     "<clauses>\"\n",
     "FAIL\n"},
    {"QuantifierLineAfterClauses", "p.qrp", p_unit_pair,
     "p cnf 2 2\ne 1 0\n1 0\na 2 0\n-1 0\n", false,
     "ERROR: formula line 4: quantifier line after the first clause\n", "FAIL\n"},
    {"FormulaVariableAboveCount", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 3 0 0\n3 3 0 1 2 0\n4 -3 0 0\n5 0 3 4 0\nr UNSAT\n",
     "p cnf 1 3\ne 1 0\n1 0\n-1 3 0\n-3 0\n", true,
     "WARNING: formula line 4: variable 3 above the variable count 1 of the problem "
     "line\nOK\n",
     ""},
    {"FormulaWithFewerClausesThanAnnounced", "p.qrp", p_unit_pair,
     "p cnf 1 3\ne 1 0\n1 0\n-1 0\n", true,
     "WARNING: formula line 1: the problem line announces 3 clauses, the formula has "
     "2\nOK\n",
     ""},

    // The proof's prefix must quantify as the formula's does.
    // Blocks swapped: the true formula (-1 2)(1 -2) with 2 depending on 1
    // is refuted when 2 comes first.
    {"PrefixBlocksSwapped", "p.qrp",
     "p qrp 2 2\ne 2 0\na 1 0\n1 -1 2 0 0\n2 1 -2 0 0\n3 2 0 1 0\n4 -2 0 2 0\n"
     "5 0 3 4 0\nr UNSAT\n",
     "p cnf 2 2\na 1 0\ne 2 0\n-1 2 0\n1 -2 0\n", false,
     "ERROR: variable 1 is in quantifier block 1 of the formula but in block 2 of the "
     "proof (adjacent blocks of one kind counted as one)\n",
     "FAIL\n"},
    {"PrefixKindsExchanged", "p.qrp",
     "p qrp 2 2\ne 1 0\na 2 0\n1 -1 2 0 0\n2 1 -2 0 0\n3 -1 0 1 0\n4 1 0 2 0\n"
     "5 0 3 4 0\nr UNSAT\n",
     "p cnf 2 2\na 1 0\ne 2 0\n-1 2 0\n1 -2 0\n", false,
     "ERROR: variable 1 is universal in the formula but existential in the proof\n",
     "FAIL\n"},
    {"PrefixVariableMissing", "p.qrp",
     "p qrp 2 2\ne 2 0\n1 -1 2 0 0\n2 1 -2 0 0\n3 0 1 2 0\nr UNSAT\n",
     "p cnf 2 2\na 1 0\ne 2 0\n-1 2 0\n1 -2 0\n", false,
     "ERROR: variable 1 is quantified in the formula but not in the proof\n", "FAIL\n"},
    {"PrefixVariableExtra", "p.qrp",
     "p qrp 2 2\ne 1 2 0\n1 1 0 0\n2 -1 0 0\n3 0 1 2 0\nr UNSAT\n", f_unit_pair, false,
     "ERROR: variable 2 is quantified in the proof but not in the formula\n", "FAIL\n"},
    {"PrefixQuantifiesAFreeVariable", "p.qrp",
     "p qrp 2 2\ne 1 2 0\n1 1 2 0 0\n2 -1 0 0\n3 2 0 1 2 0\n4 0 3 1 0\nr UNSAT\n",
     "p cnf 2 2\ne 1 0\n1 2 0\n-1 0\n", false,
     "ERROR: variable 2 is quantified in the proof but free in the formula\n", "FAIL\n"},
    // The free 3 in an outermost block of its own shifts the proof's blocks
    // by one: the message names 3, not the 1 behind it.
    {"PrefixQuantifiesAFreeVariableInABlockOfItsOwn", "p.qrp",
     "p qrp 3 3\ne 3 0\na 1 0\ne 2 0\n1 3 1 2 0 0\n2 1 -2 0 0\n3 -3 0 0\n4 1 2 0 1 3 0\n"
     "5 0 4 2 0\nr UNSAT\n",
     "p cnf 3 3\na 1 0\ne 2 0\n1 2 3 0\n1 -2 0\n-3 0\n", false,
     "ERROR: variable 3 is quantified in the proof but free in the formula\n", "FAIL\n"},
    {"PrefixVariableTwiceInProof", "p.qrp", "p qrp 1 2\ne 1 0\na 1 0\n1 1 0 0\nr UNSAT\n",
     f_unit_pair, false,
     "QRP syntax error: variable 1 quantified a second time (offending line 3 shown "
     "below)\na 1 0\n",
     "FAIL\n"},
    {"PrefixVariableTwiceInFormula", "p.qrp", p_unit_pair,
     "p cnf 1 2\ne 1 0\ne 1 0\n1 0\n-1 0\n", false,
     "ERROR: formula line 3: variable 1 quantified a second time\n", "FAIL\n"},
    {"PrefixLineWithStrayToken", "p.zorv", "e 1 x 0\n1 0 1 0 0\n", f_unit_pair, false,
     "Zorv-proof syntax error: expected a variable or the closing 0 of the quantifier "
     "line, found \"x\" (offending line 1 shown below)\ne 1 x 0\n",
     "FAIL\n"},
    // Split or merged blocks of one kind, empty blocks and free variables
    // quantify alike.
    {"PrefixBlocksOfOneKindSplit", "p.qrp",
     "p qrp 3 3\ne 0\na 1 0\na 2 0\ne 3 0\n1 1 2 3 0 0\n2 -3 0 0\n3 0 1 2 0\nr UNSAT\n",
     "p cnf 3 2\na 1 2 0\ne 3 0\n1 2 3 0\n-3 0\n", true, "OK\n", ""},
    {"FreeVariablesOutsideTheProofsPrefix", "p.qrp",
     "p qrp 2 2\ne 1 0\n1 1 2 0 0\n2 -1 0 0\n3 -2 0 0\n4 2 0 1 2 0\n5 0 4 3 0\nr UNSAT\n",
     "p cnf 2 3\ne 1 0\n1 2 0\n-1 0\n-2 0\n", true, "OK\n", ""},

    // Outputs that name an input: nothing is written, nothing removed.
    {"OutputIsTheFormula", "p.qrp", p_unit_pair, f_unit_pair, false,
     "kelvorn ERROR: Output file {proof}.cnf is the same file as the formula {formula}\n",
     "", "p.qrp.cnf"},
    {"OutputLinksToTheFormula", "p.qrp", p_unit_pair, f_unit_pair, false,
     "kelvorn ERROR: Output file {proof}.grat is the same file as the formula "
     "{formula}\n",
     "", "f.qdimacs", "p.qrp.grat", "f.qdimacs"},
    {"OutputLinksToTheProof", "p.qrp", p_unit_pair, f_unit_pair, false,
     "kelvorn ERROR: Output file {proof}.rup is the same file as the proof {proof}\n", "",
     "f.qdimacs", "p.qrp.rup", "p.qrp"},
    {"SpillFileLinksToTheFormula", "p.qrp", p_unit_pair, f_unit_pair, false,
     "kelvorn ERROR: Output file {proof}.grat3 is the same file as the formula "
     "{formula}\n",
     "", "f.qdimacs", "p.qrp.grat3", "f.qdimacs"},
    // A link that points nowhere names no input.
    {"StaleLinkAtAnOutputName", "p.qrp", p_unit_pair, f_unit_pair, true, "OK\n", "",
     "f.qdimacs", "p.qrp.qrat", "gone.qdimacs"},
    {"NegativeId", "p.qrp", "p qrp 1 2\ne 1 0\n1 1 0 0\n-2 -1 0 0\n3 0 1 2 0\nr UNSAT\n",
     f_unit_pair, false,
     "QRP syntax error: expected a proof line id (offending line 4 shown below)\n"
     "-2 -1 0 0\n",
     "FAIL\n"},
    {"ZeroId", "p.qrp", "p qrp 1 2\ne 1 0\n0 1 0 0\n", f_unit_pair, false,
     "QRP syntax error: expected a proof line id (offending line 3 shown below)\n0 1 0 "
     "0\n",
     "FAIL\n"},
    {"NegativeParent", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 -2 0\nr UNSAT\n", f_unit_pair, false,
     "QRP syntax error: expected a parent id (offending line 5 shown below)\n"
     "3 0 1 -2 0\n",
     "FAIL\n"},

    // The largest ids. The intermediate ids of a chain are the first above
    // the last empty constraint that no line carries, from 1 on again past
    // the largest id.
    {"LargestIds", "p.qrp",
     "p qrp 1 2\ne 1 0\n4294967293 1 0 0\n4294967294 -1 0 0\n"
     "4294967295 0 4294967293 4294967294 0\nr UNSAT\n",
     f_unit_pair, true, "OK\n", ""},
    {"LargestIdsWithChain", "p.qrp",
     "p qrp 3 4\ne 1 2 3 0\n4294967291 1 2 3 0 0\n4294967292 -1 0 0\n4294967293 -2 0 0\n"
     "4294967294 -3 0 0\n4294967295 0 4294967291 4294967292 4294967293 4294967294 0\n"
     "r UNSAT\n",
     f_three, true, "OK\n", ""},
    {"ChainIdWrapsOntoLiveLine", "p.qrp",
     "p qrp 3 4\ne 1 2 3 0\n1 1 2 3 0 0\n2 -1 0 0\n3 -2 0 0\n4 -3 0 0\n"
     "4294967295 0 1 2 3 4 0\nr UNSAT\n",
     f_three, true, "OK\n", ""},
    {"ChainIdHeldByLiveLine", "p.qrp",
     "p qrp 3 4\ne 1 2 3 0\n4 1 2 3 0 0\n5 -1 0 0\n6 -2 0 0\n7 -3 0 0\n3 0 4 5 6 7 0\n"
     "r UNSAT\n",
     f_three, true, "OK\n", ""},

    // Parents that are no live earlier line.
    {"ParentIsTheLineItself", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 3 2 0\nr UNSAT\n", f_unit_pair, false,
     "ERROR: Parent 3 of the line with the id 3 is not an earlier proof line still in "
     "use\n",
     ""},
    {"ParentIsALaterLine", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n3 0 1 2 0\n2 -1 0 0\nr UNSAT\n", f_unit_pair, false,
     "ERROR: Parent 2 of the line with the id 3 is not an earlier proof line still in "
     "use\n",
     ""},
    {"ParentIsNoLine", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 0 1 7 0\nr UNSAT\n", f_unit_pair, false,
     "ERROR: Parent 7 of the line with the id 3 is not an earlier proof line still in "
     "use\n",
     ""},
    // Line 9 is read before line 5, which also uses 1: 1 is released after 9.
    {"LinesOutOfOrder", "p.qrp",
     "p qrp 2 3\ne 1 2 0\n1 1 2 0 0\n2 -1 0 0\n3 -2 0 0\n9 2 0 1 2 0\n5 0 9 3 1 0\n"
     "r UNSAT\n",
     "p cnf 2 3\ne 1 2 0\n1 2 0\n-1 0\n-2 0\n", false,
     "ERROR: Parent 1 of the line with the id 5 is not an earlier proof line still in "
     "use\n",
     ""},

    // Steps that claim more than they derive: a resolvent that keeps a
    // literal of its pivot (in the refutation with the formula, its lemma
    // was the clause without the pivot, and the outputs did not check).
    {"ResolventKeepsPivot", "p.qrp",
     "p qrp 1 2\ne 1 0\n1 1 0 0\n2 -1 0 0\n3 1 0 1 2 0\n4 0 3 2 0\nr UNSAT\n",
     f_unit_pair, false,
     "1: pivot variable kept in resolvent\nFailed resolution step with id 3\n"
     "intermediate resolution failed\nlearned clause id: 3\n"
     "parent_right: 2 (2nd in that derivation)\n",
     ""},
    {"ResolventKeepsNegatedPivotZorv", "p.zorv",
     "1 0 1 0 0\n2 0 -1 0 0\n3 0 -1 0 1 2 0\n4 0 0 3 1 0\n", nullptr, false,
     "{no_formula}-1: pivot variable kept in resolvent\n"
     "Failed resolution step with id 3\nintermediate resolution failed\n"
     "learned clause id: 3\nparent_right: 2 (2nd in that derivation)\n",
     ""},
    // The term (1 2) claimed from (1 2) and (-1 2); its first parent reduced
    // to (1) does not give it either.
    {"TermResolventKeepsPivot", "p.qrp",
     "p qrp 2 2\na 1 0\ne 2 0\n1 1 2 0 0\n2 -1 2 0 0\n3 1 2 0 1 2 0\n4 0 3 0\nr SAT\n",
     "p cnf 2 2\na 1 0\ne 2 0\n1 2 0\n-1 2 0\n", false,
     "-1: pivot variable kept in resolvent\nFailed resolution step with id 3\n"
     "intermediate resolution failed\nlearned clause id: 3\n"
     "parent_right: 2 (2nd in that derivation)\n",
     ""},
    // A Zorv line of the other kind than the proof's. The term line 2 stands
    // for the clause (-1 -2) of the true formula forall 1 exists 2 (1 2)
    // (-1 -2); resolved as terms on the universal 1 and reduced by the existential 2,
    // it "refuted" the formula with outputs that checked.
    {"TermLineInRefutation", "p.zorv",
     "a 1 0\ne 2 0\n1 0 1 2 0 0\n2 1 1 2 0 0\n3 0 -2 2 0 1 2 0\n4 1 0 3 0\n5 0 0 4 0\n",
     "p cnf 2 2\na 1 0\ne 2 0\n1 2 0\n-1 -2 0\n", false,
     "ERROR: The line with the id 2 is a term, but the proof is a refutation, whose "
     "lines are clauses\n",
     ""},
    {"TermLineInRefutationWithoutFormula", "p.zorv",
     "a 1 0\ne 2 0\n1 0 1 2 0 0\n2 1 1 2 0 0\n3 0 -2 2 0 1 2 0\n4 1 0 3 0\n5 0 0 4 0\n",
     nullptr, false,
     "{no_formula}ERROR: The line with the id 2 is a term, but the proof is a "
     "refutation, whose lines are clauses\n",
     ""},
    {"ClauseLineInProofOfTruth", "p.zorv", "e 1 0\n1 0 -1 0 0\n2 1 0 1 0\n",
     "p cnf 1 1\ne 1 0\n1 0\n", false,
     "ERROR: The line with the id 1 is a clause, but the proof is a proof of truth, "
     "whose lines are terms\n",
     ""},

    // A first parent reduced before the resolution, without a line of its
    // own: the initial term (1 -2) of forall 1 exists 2 forall 3 (1 2) (-1 -2)
    // resolved with (-1 2 3) gives (2 3) only after its reduction to (1).
    {"ImplicitFirstReduction", "p.zorv",
     "a 1 0\ne 2 0\na 3 0\n1 1 1 -2 0 0\n2 1 -1 2 3 0 0\n3 1 -1 2 -3 0 0\n"
     "4 1 2 3 0 1 2 0\n5 1 -1 2 0 4 3 0\n6 1 -1 0 5 0\n7 1 0 6 1 0\n",
     "p cnf 3 2\na 1 0\ne 2 0\na 3 0\n1 2 0\n-1 -2 0\n", true, "OK\n", ""},
    // The same in a chain of three: only its last step fails as written.
    {"ImplicitFirstReductionInLongerChain", "p.zorv",
     "a 1 0\ne 2 0\na 3 5 0\n1 1 1 -2 0 0\n2 1 -1 2 3 0 0\n3 1 -3 5 0 0\n"
     "4 1 2 5 0 1 2 3 0\n5 1 -5 0 0\n6 1 2 0 4 5 0\n7 1 0 6 0\n",
     nullptr, true, "{no_formula}OK\n", ""},
    // No reduction of the first parent helps: the failure of the chain as
    // written is reported.
    {"ImplicitFirstReductionDoesNotHelp", "p.zorv",
     "a 1 0\ne 2 0\na 3 0\n1 1 1 -2 0 0\n2 1 -1 2 3 0 0\n4 1 -2 3 0 1 2 0\n"
     "5 1 0 4 0\n",
     nullptr, false,
     "{no_formula}\n-2: non-tailing reduction in c2\n"
     "Failed resolution step with id 4\nintermediate resolution failed\n"
     "learned clause id: 4\nparent_right: 2 (2nd in that derivation)\n",
     ""},

    // Proofs that cannot be read twice: without -o the outputs would be
    // named after a pipe or a device, so nothing is made.
    {"ProofIsFifo", "p.qrp", fifo, f_unit_pair, false,
     "kelvorn ERROR: the proof {proof} is not a regular file: name the outputs with -o "
     "PREFIX\n",
     ""},
    {"ProofIsDevice", "/dev/null", device, f_unit_pair, false,
     "kelvorn ERROR: the proof /dev/null is not a regular file: name the outputs with -o "
     "PREFIX\n",
     ""},
    {"ProofIsStandardInput", "/dev/stdin", device, f_unit_pair, false,
     "kelvorn ERROR: the proof /dev/stdin is not a regular file: name the outputs with "
     "-o PREFIX\n",
     ""},
    {"ProofIsDescriptor", "/dev/fd/0", device, nullptr, false,
     "{no_formula}kelvorn ERROR: the proof /dev/fd/0 is not a regular file: name the "
     "outputs with -o PREFIX\n",
     ""},

    // The wrong formula.
    {"ProofOfAnotherFormula", "p.qrp", p_unit_pair, "p cnf 2 2\ne 1 0\n2 0\n-2 0\n",
     false,
     "ERROR: Input clause with the id 1 does not occur in the matrix\n"
     "ERROR: Input clause with the id 2 does not occur in the matrix\n",
     "FAIL\n"},
    {"FormulaWithFewerClauses", "p.qrp", p_unit_pair, "p cnf 1 1\ne 1 0\n1 0\n", false,
     "ERROR: Input clause with the id 2 does not occur in the matrix\n", "FAIL\n"},
};

std::string fill_in(std::string text, const std::string &proof,
                    const std::string &formula) {
  const std::pair<std::string, std::string> fields[] = {{"{proof}", proof},
                                                        {"{formula}", formula},
                                                        {"{usage}", usage},
                                                        {"{no_formula}", no_formula}};
  for (const auto &f : fields)
    for (size_t at; (at = text.find(f.first)) != std::string::npos;)
      text.replace(at, f.first.size(), f.second);
  return text;
}

void place_input(const fs::path &path, const char *text) {
  if (text == directory)
    fs::create_directory(path);
  else if (text == fifo)
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  else if (text != device)
    write_file(path, text);
}

using BadInputs = test_support::ScratchDirParamTest<BadInput>;

TEST_P(BadInputs, GiveTheirOutcome) {
  const BadInput &c = GetParam();
  const std::string proof = c.proof == device ? c.proof_name : path(c.proof_name);
  const std::string formula = c.formula ? path(c.formula_name) : "";
  place_input(proof, c.proof);
  std::vector<std::string> args = {proof};
  if (c.formula) {
    place_input(formula, c.formula);
    args.push_back(formula);
  }
  if (c.link)
    fs::create_symlink(path(c.link_target), path(c.link));

  const RunResult run = test_support::run_kelvorn(args);
  EXPECT_EQ(run.out, fill_in(c.expected, proof, formula));
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.ok ? 0 : 1);
  // No run changes an input (a FIFO or a device is not read here).
  if (c.proof != directory && c.proof != fifo && c.proof != device) {
    EXPECT_EQ(test_support::slurp(proof), c.proof);
  }
  if (c.formula && c.formula != directory) {
    EXPECT_EQ(test_support::slurp(formula), c.formula);
  }
  if (c.ok) {
    EXPECT_EQ(test_support::grat_verdict(proof), "valid");
  } else {
    for (const char *removed : {".rup", ".grat", ".cert", ".cnf"}) {
      if (proof + removed != formula && (!c.link || path(c.link) != proof + removed)) {
        EXPECT_FALSE(fs::exists(proof + removed)) << removed;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputs, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<BadInput> &info) {
                           return std::string(info.param.name);
                         });

// A file without read permission. Root reads it all the same, so the case
// only means something for other users.
using BadInputsPermissions = test_support::ScratchDirTest;

TEST_F(BadInputsPermissions, UnreadableProof) {
  if (geteuid() == 0)
    GTEST_SKIP() << "running as root: permissions do not stop reading";
  const std::string proof = path("p.qrp");
  write_file(proof, p_unit_pair);
  fs::permissions(proof, fs::perms::none);
  const RunResult run = test_support::run_kelvorn({proof});
  EXPECT_EQ(run.out,
            no_formula + "kelvorn ERROR: Unable to access file " + proof + "\n" + usage);
  EXPECT_EQ(run.status, 1);
  fs::permissions(proof, fs::perms::owner_all);
}

// /dev/stdin names a descriptor even when standard input is a regular
// file: the outputs would land in /dev.
using BadInputsStandardInput = test_support::ScratchDirTest;

TEST_F(BadInputsStandardInput, RegularFileBehindDevStdin) {
  const std::string proof = path("p.qrp"), out = path("stdout");
  write_file(proof, p_unit_pair);
  const std::string command =
      std::string(KELVORN_BINARY) + " /dev/stdin <" + proof + " >" + out;
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(test_support::slurp(out),
            no_formula +
                "kelvorn ERROR: the proof /dev/stdin is not a regular file: name "
                "the outputs with -o PREFIX\n");
  EXPECT_FALSE(fs::exists("/dev/stdin.rup"));
}

} // namespace

namespace {

// The formula is read once, so it may come from a pipe: through standard
// input and through a named pipe, the run ends "OK" with outputs that check
// and a formula part that holds the formula's clauses.
using FormulaFromPipe = test_support::ScratchDirTest;

TEST_F(FormulaFromPipe, ThroughStandardInputAndANamedPipe) {
  const std::string proof = path("p.qrp"), formula = path("f.qdimacs");
  write_file(proof, p_unit_pair);
  write_file(formula, f_unit_pair);
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string commands[] = {
      "cat '" + formula + "' | '" + KELVORN_BINARY + "' '" + proof + "' /dev/stdin",
      "cat '" + formula + "' > '" + fifo + "' & '" + KELVORN_BINARY + "' '" + proof +
          "' '" + fifo + "'; wait",
  };
  for (const std::string &command : commands) {
    SCOPED_TRACE(command);
    fs::remove(proof + ".cnf");
    const RunResult run = test_support::run_program("/bin/sh", {"-c", command});
    EXPECT_EQ(run.out, "OK\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(test_support::grat_verdict(proof), "valid");
    const std::string cnf = test_support::slurp(proof + ".cnf");
    EXPECT_EQ(cnf.substr(48, 9), "1 0\n-1 0\n") << cnf;
  }
}

} // namespace
