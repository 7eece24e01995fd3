// ProofTranslator holds the whole state of one translation run: the output
// writers, the settings, the proof lines still needed, the formula, the phase
// and extension-literal tables, the statistics and the GRAT id bookkeeping.
// Its members are defined in several files, each named for one concern:
//
//   proof_translator.cpp  construction, the two passes over the proof and
//                      the end of the run
//   report.cpp         statistics and time report
//   internal_error.cpp broken invariants of the translation itself
//   literals.cpp       literal order, canonical form, SortedQueryOracle
//   io.cpp             proof header, prefix, DAG pass, proof lines
//   plain_step.cpp     the predicted-resolvent fast path for plain
//                      resolution lines
//   qdimacs.cpp        the QDIMACS formula reader
//   prefix_agreement.cpp  the proof's prefix against the formula's
//   core.cpp           core extraction
//   assemble.cpp       .cnf assembly
//   step_check.cpp     checking resolution and reduction steps
//   phases.cpp         phase variables, eflits, shadow clauses, forget
//   resolution.cpp     translation of one resolution or reduction step
//   merge_lemmas.cpp   lemmas tying a new eflit to the parents
//   reduction.cpp      clause gate, merge chain and reduction lemmas
//   countermodel.cpp   countermodel arrays and propagation packing
//   axioms.cpp         recording of axioms
//   certificate_output.cpp  the certificate as AIGER circuit and solution
#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "certificate_graph.h"
#include "clause_writer.h"
#include "cnf_circuit.h"
#include "grat_manager.h"
#include "id_map.h"
#include "input_source.h"
#include "literals.h"
#include "lrat_writer.h"
#include "phase_list.h"
#include "progress.h"
#include "records.h"
#include "settings.h"
#include "var_map.h"

std::string ordinal_suffix(uint64_t n); // report.cpp

/*------------------------------------------------------------------------*/

class AigerCertificate;

class ProofTranslator {
public:
  struct proof_stats {
    uint64_t empty_constraints = 0;
    uint64_t proof_lines = 0;
    uint64_t core_lines = 0;
    uint64_t axioms = 0;
    uint64_t resolution_steps = 0;
    uint64_t reduction_steps = 0;
    uint64_t literal_reductions = 0;
    uint64_t simple_reductions = 0;
    uint64_t merged_reductions = 0;
    uint64_t merge_steps = 0;
    uint64_t variable_merges = 0;
  };

  // The gates of one merged countermodel entry for u with phase ph under the
  // clause gate c (countermodel.cpp), and the entry's new tail h2.
  struct MergedEntry {
    OrGateIds g1, g2; // g1 <-> (c | -ph), g2 <-> (c | ph)
    AndGateIds w;     // w <-> (g1 & h1), w the old tail
    OrGateIds h1;     // h1 <-> (-g2 | h2)
    int tail;         // h2
  };

  // The working lists of one step, handed from the step translation to the
  // reduction translation.
  struct StepLists {
    uint32_t left_id = 0, right_id = 0, result_id = 0;
    int pivot = 0;
    std::vector<int> merged; // merges whose two phases differ
    // Per merge its phases in the left and in the right parent, the eflit
    // of the left one (0 when not known), the slot of its variable in the
    // resolvent's phase list and its eflit there; kept beside `merged`.
    struct MergeSides {
      int left_phase, right_phase, left_eflit;
      uint32_t slot;
      int eflit;
    };
    std::vector<MergeSides> merge_sides;
    // The resolvent's phase list while it is merged; only grows, so that its
    // entries are never constructed twice.
    PhaseList phase_scratch;
    std::vector<int> reduced; // literals the resolvent lacks, then `tailing`
    // Secondary literals the resolvent keeps in the block of the shallowest
    // reduced one or after it: the translation reduces them with the step.
    std::vector<int> tailing;
    std::vector<int> simple;         // reduced with a constant phase
    std::vector<int> merged_reduced; // reduced with a phase variable
    std::vector<int> shadow;         // S
    std::vector<int> unreduced;      // U
    std::vector<int> left_hints, right_hints;
    // Reduction working lists: the merge chain c, t1, ..., tK and per chain
    // gate its link clause, eflit clause, conflict clause and the reference
    // of a clause equal to (tk | -c); then the propagation hints.
    std::vector<int> chain;
    std::vector<int> link_hints;      // A
    std::vector<int> eflit_hints;     // C
    std::vector<int> chain_conflicts; // D
    std::vector<int> chain_lemmas;    // B
    std::vector<int> prop_hints;      // P
    // The certificate clauses of the step's countermodel entries.
    std::vector<GateIds> simple_entries;     // per simple reduction
    std::vector<MergedEntry> merged_entries; // last merged reduction first
    // Scratch for short clauses and gate inputs, kept to avoid allocations.
    std::vector<int> lemma;
    std::vector<int> gate_inputs;
    std::vector<int> kept_literals;   // the resolvent without `tailing`
    FormattedLiterals unreduced_text; // for the lines of simple reductions

    void clear() {
      left_id = right_id = result_id = 0;
      pivot = 0;
      merge_sides.clear();
      merged.clear(), reduced.clear(), tailing.clear(), simple.clear();
      merged_reduced.clear();
      shadow.clear(), unreduced.clear(), left_hints.clear(), right_hints.clear();
      chain.clear(), link_hints.clear(), eflit_hints.clear(), chain_conflicts.clear();
      chain_lemmas.clear(), prop_hints.clear(), lemma.clear(), gate_inputs.clear();
      simple_entries.clear(), merged_entries.clear();
    }
  };

  /*----------------------------------------------------------------------*/
  // The writers, owned from construction to the end of the run.

  // First, so that every output below belongs to this run and is abandoned
  // after the writers are gone.
  OutputRun output_run;
  // The certificate's gates as a graph, kept only for --aiger and --qdo.
  // Declared before `certificate`, which records into it.
  std::unique_ptr<CertificateGraph> certificate_graph;
  std::unique_ptr<Circuit> certificate;
  ClauseWriter rup_writer;
  ClauseWriter qrat_writer;
  GRATManager grat;
  // The LRAT proof and the deletions, begun once the .grat is complete.
  std::unique_ptr<LRATWriter> lrat_writer;

  /*----------------------------------------------------------------------*/
  // The run's settings and what kind of proof it reads.

  std::string proof_file;
  std::string formula_file;
  const Settings settings;
  int verbosity;
  bool extract_core;
  bool formula_given = true;
  bool qrp_format = true;
  bool sat_proof = false;
  // Set when the run met something that leaves the proof without a valid
  // derivation while the run itself goes on (an axiom that is not in the
  // matrix, a failed pure reduction step, a non-hitting initial term).
  bool proof_invalid = false;
  // Set by internal_error: the translation broke one of its own invariants,
  // so its outputs cannot be trusted and the run fails.
  bool internal_fault = false;
  // The line on a terminal that tells how far a long run has come.
  Progress progress;

  /*----------------------------------------------------------------------*/
  // Variables: the quantifier prefix (io.cpp) and the fresh variables above
  // it (phases.cpp).

  VarTable var_data;
  // The proof's prefix as blocks (see QuantifierBlock), for the comparison
  // with the formula's.
  std::vector<QuantifierBlock> proof_prefix;
  int max_var = 0;
  // max_var over the prefix and the matrix, before any fresh variable.
  int formula_max_var = 0;
  // max_var when the translation of the proof lines begins: the formula's
  // and the proof's variables (and the selectors) are the ones up to it.
  int proof_max_var = 0;

  /*----------------------------------------------------------------------*/
  // Proof lines (io.cpp, core.cpp, proof_translator.cpp): the literals of
  // every live line, the last use of every core line, the kind of each.

  LineMap<std::vector<int>> clauses;
  LastUseMap last_use;
  std::vector<bool> term_lines;
  std::unordered_set<uint32_t> sparse_term_lines; // term lines beyond term_lines
  uint32_t scratch_ids[2] = {0, 0};
  // Without a formula, the axioms that make up the formula part.
  std::vector<uint32_t> internal_axioms;

  /*----------------------------------------------------------------------*/
  // Core files (core.cpp, proof_translator.cpp).

  std::vector<std::unique_ptr<OutputBuffer>> core_streams;
  std::unordered_map<uint32_t, std::vector<uint32_t>> core_membership;
  std::vector<std::string> prefix_lines;
  // The QRP result line as read, for the core files.
  std::string result_line;

  /*----------------------------------------------------------------------*/
  // The formula (qdimacs.cpp, assemble.cpp, axioms.cpp).

  std::vector<std::vector<int>> matrix;
  // The formula's prefix, as the formula states it (see QuantifierBlock).
  // Variables that occur in a clause but in no quantifier line are free:
  // existential in a block outside formula_prefix[0]. They are listed,
  // ascending, in formula_free_variables.
  std::vector<QuantifierBlock> formula_prefix;
  std::vector<int> formula_free_variables;
  // The numbers of the formula's problem line "p cnf V C".
  uint64_t formula_header_variables = 0, formula_header_clauses = 0;
  // Per formula variable its block in formula_prefix (depth 1 for the
  // first) and kind; depth 0 for a free variable.
  VarTable formula_quantifiers;
  // The formula's bytes as read, followed by a '\0', for the formula part of
  // a refutation's .cnf (a term proof's is made from the matrix, and the
  // bytes are released); the matrix begins at formula_clauses_offset, at
  // the start of line formula_clauses_line.
  std::unique_ptr<char[]> formula_text;
  size_t formula_text_size = 0;
  size_t formula_clauses_offset = 0;
  uint64_t formula_clauses_line = 1;
  std::vector<bool> tautologies;
  std::vector<int> clause_selectors;
  uint64_t matrix_pos = 0;

  /*----------------------------------------------------------------------*/
  // GRAT ids of the clauses that stand for proof lines.

  int formula_clause_count = 0;
  LineMap<int> grat_ids;
  int conflict_id = 0;

  /*----------------------------------------------------------------------*/
  // Phases and eflits (phases.cpp, merge_lemmas.cpp).

  int positive_phase = 0;
  int negative_phase = 0;
  // The phases of the merged variables of each line that has any.
  LineMap<PhaseList> phases;
  std::unordered_map<VarPhasePair, int> eflits;
  std::unordered_map<PivotPhasesTuple, int> phase_merges;
  std::unordered_map<PivotPhasePair, PhaseSideIds> phase_def_ids;
  std::unordered_map<int, EquivGateIds> eflit_def_ids;
  std::unordered_map<PivotEflitPair, int> eflit_lemmas;

  /*----------------------------------------------------------------------*/
  // Step translation (resolution.cpp, reduction.cpp) and the
  // predicted-resolvent path (plain_step.cpp).

  // The working lists of the step being translated, reused from step to step.
  StepLists step_lists;
  // The step of the line just read when its text was found to be the plain
  // resolvent of its two parents (read_plain_resolution_line): checked
  // already, with this pivot and nothing merged or reduced.
  struct CheckedStep {
    uint32_t left = 0, right = 0, result = 0;
    int pivot = 0;
  };
  CheckedStep checked_step;
  // The text of a predicted resolvent, compared with the line's.
  std::vector<char> predicted_text;

  /*----------------------------------------------------------------------*/
  // Countermodel arrays (countermodel.cpp).

  std::unordered_map<int, uint64_t> countermodel_lengths;
  // Per variable the address of its counter in countermodel_lengths (nodes
  // of an unordered_map never move), so that an entry costs no hash lookup.
  VarMap<uint64_t *> countermodel_length_slots;
  VarMap<std::vector<int>> true_propagations;
  VarMap<std::vector<int>> false_propagations;
  VarMap<int> countermodel_tails; // 0: the array has no entry yet

  /*----------------------------------------------------------------------*/
  // Initial terms (axioms.cpp).

  // Literal marks of the initial term being recorded (two per variable):
  // marked with the stamp of that term, so nothing needs clearing.
  std::vector<uint32_t> term_marks;
  uint32_t term_stamp = 0;
  // The matrix as initial terms are tested against it (see axioms.cpp),
  // built with the first term.
  std::vector<uint32_t> term_hit_table;

  /*----------------------------------------------------------------------*/
  // Statistics (report.cpp).

  proof_stats stats;

  /*----------------------------------------------------------------------*/
  // How the run ends when it cannot go on (proof_translator.cpp).

  // Set when an output could not be written or memory ran out: the run then
  // keeps none of its outputs, not even those a failed translation keeps.
  bool output_error = false;
  // Set while the second pass translates proof lines: only a failure there
  // is a failed translation, whose .qrat and core files show how far it
  // got. A run that fails before (a syntax error, no empty constraint, a
  // bad formula) or whose proof changed or failed to read under it has
  // translated nothing worth keeping.
  bool translating_lines = false;
  // An output name with a directory in the way, found before the work.
  std::string blocked_output;
  // What the run is doing, for the message when memory runs out; the line
  // id while proof lines are translated.
  const char *activity = "setting up the outputs";
  uint32_t activity_line = 0;
  // Given back when memory runs out, so that the message can be printed.
  std::unique_ptr<char[]> memory_reserve;
  // Lines of the proof before its body and in the body's first pass, for
  // the line numbers of messages; set when a line was longer than the limit.
  uint64_t header_lines = 0;
  uint64_t body_lines = 0;
  bool header_failed = false;

  /*----------------------------------------------------------------------*/
  // Step messages and the completeness of the second pass
  // (proof_translator.cpp, step_check.cpp, resolution.cpp).

  // Where the step checks say why a step fails: standard output, except
  // while a chain is translated as written, which may still pass with its
  // first parent reduced; its messages wait in deferred_step_messages.
  std::ostream *step_messages = &std::cout;
  std::ostringstream deferred_step_messages;
  // The number of core lines, as the first pass found them; the second pass
  // must read every one of them.
  size_t core_size = 0;

  /*----------------------------------------------------------------------*/

  explicit ProofTranslator(const Settings &settings);
  ProofTranslator(const std::string &proof_file, const std::string &formula_file,
                  int verbosity, bool extract_core, bool aig_strategy);

  // The whole run; false when it failed (messages printed, outputs
  // removed but for those a failed translation keeps).
  bool translate();

  // proof_translator.cpp
  bool translate_proof();
  void report_out_of_memory();
  void abandon_outputs();
  void open_core_files(const std::vector<uint32_t> &empty_ids);
  void write_tautology_lemmas();
  bool translate_body(std::istream &proof);
  bool line_is_term(uint32_t id) const;
  bool parents_are_live(uint32_t id, uint32_t first_parent,
                        const std::vector<uint32_t> &more_parents);
  void copy_to_core_files(uint32_t id, std::string_view line);
  void close_core_files();
  bool translate_chain(uint32_t id, uint32_t first_parent,
                       const std::vector<uint32_t> &more_parents);
  size_t resolve_chain(uint32_t id, uint32_t first_parent, uint32_t left, int slot,
                       const std::vector<uint32_t> &more_parents);
  bool reduce_first_parent(uint32_t first_parent, uint32_t reduced_id);
  void set_line_is_term(uint32_t id, bool is_term);
  bool line_kind_fits_proof(uint32_t id, bool is_term);
  bool second_pass_complete();
  bool scratch_ids_free(uint32_t id, size_t steps);
  void release_after_last_use(uint32_t id, uint32_t first_parent,
                              const std::vector<uint32_t> &more_parents);
  void print_chain_failure(uint32_t id, uint32_t parent, uint64_t position);
  bool input_failed(const Input &input);
  bool assemble_cnf();
  bool fail_translation();
  // Reports a broken invariant of the translation itself (not a fault of the
  // input) at every output level and marks the run failed: translate_body
  // stops after the line, finish_translation before "OK".
  void internal_error(const std::string &what);
  bool finish_translation(std::clock_t run_start, std::clock_t phase_start);
  bool outputs_written();
  void start_lrat_proof();
  bool write_lrat_proof();
  bool report_unwritable(const std::string &file);

  // report.cpp
  void print_statistics();
  double core_share() const;
  static void print_time_report(double translation_time, double total_time);

  // io.cpp: proof header and prefix
  bool read_header_line(std::istream &in, std::string &line, const char *format_name,
                        uint64_t line_number);
  void report_long_line(const char *format_name, uint64_t line_number);
  bool skip_comments(std::istream &in);
  std::streampos read_prefix(std::istream &in);
  bool is_SAT_proof(std::string &line);
  bool read_result_line(std::istream &in);

  // io.cpp: proof DAG and proof lines
  uint32_t parse_DAG_structure_QRP(std::istream &in, ParentMap &parents);
  std::vector<uint32_t> parse_DAG_structure_Zorv(std::istream &in, ParentMap &parents);
  uint32_t read_proof_line(std::string_view line, uint32_t &first_parent,
                           std::vector<uint32_t> &more_parents, bool &is_term);
  // read_proof_line in two parts, so that the literals of a line outside the
  // core need not be read: the id and kind, then from `rest` on the literals
  // and parents.
  uint32_t read_proof_line_head(std::string_view line, const char *&rest, bool &is_term);
  // `increasing` (when given) tells whether the literals' magnitudes
  // strictly increase.
  void read_proof_line_rest(std::string_view line, const char *rest,
                            std::vector<int> &lits, uint32_t &first_parent,
                            std::vector<uint32_t> &more_parents,
                            bool *increasing = nullptr);

  // plain_step.cpp: read_proof_line_rest for a line whose literals are the
  // plain resolvent of its two live parents, spelled as kelvorn spells them;
  // false (and nothing read) for any other line.
  bool read_plain_resolution_line(std::string_view line, const char *rest, uint32_t id,
                                  bool is_term, std::vector<int> &lits,
                                  uint32_t &first_parent,
                                  std::vector<uint32_t> &more_parents);
  bool spelled_as(const std::vector<int> &lits, bool is_term, bool pairs,
                  const char *begin, const char *end);
  // The resolvent that check_resolution accepts with nothing merged or
  // reduced, when the parents are canonical and clash in one primary
  // variable only: their union without it. Returns the pivot (0 when there
  // is no such resolvent; `resolvent` is then garbage); `kept_pairs` tells
  // whether it holds merged pairs -x x.
  int plain_resolvent(const std::vector<int> &c1, const std::vector<int> &c2, int is_term,
                      std::vector<int> &resolvent, bool &kept_pairs) const;

  // qdimacs.cpp: reads the formula into matrix, formula_prefix and
  // formula_text; false (after the message) when it is malformed or cannot
  // be read. Without a formula file it clears formula_given.
  bool read_qdimacs();
  void report_formula_error(uint64_t line, const char *what,
                            const std::string &detail = std::string());

  // prefix_agreement.cpp: whether the proof's prefix quantifies as the
  // formula's does; false after a message naming a variable where not.
  bool prefixes_agree();

  // core.cpp
  LastUseMap find_core(const std::vector<uint32_t> &empty_ids, ParentMap &parents);

  // assemble.cpp; both return false when the output could not be written
  // completely.
  bool combine(const std::string &cert, const std::string &output,
               OutputKind kind = OutputKind::result);
  bool combine_internal(const std::string &cert, const std::string &output,
                        OutputKind kind = OutputKind::result);

  // step_check.cpp
  int check_resolution(const std::vector<int> &c1, const std::vector<int> &c2,
                       const std::vector<int> &resolvent, std::vector<int> &merged,
                       std::vector<int> &reduced, int is_term);
  // The same check literal by literal, in the order of its messages: the
  // reference that check_resolution falls back to for every fault.
  int check_resolution_in_order(const std::vector<int> &c1, const std::vector<int> &c2,
                                const std::vector<int> &resolvent,
                                std::vector<int> &merged, std::vector<int> &reduced,
                                int is_term) const;
  std::vector<int> resolve(const std::vector<int> &c1, const std::vector<int> &c2,
                           int is_term);
  int check_reduction(const std::vector<int> &parent, const std::vector<int> &reduct,
                      std::vector<int> &reduced, int is_term);
  void split_reduction_step(StepLists &step);

  // phases.cpp
  int get_fresh_variable() { return ++max_var; }
  // Whether `needed` more fresh variables fit (see phases.cpp).
  bool fresh_variables_left(uint64_t needed) const;
  int get_phase(uint32_t id, int literal) const;
  bool has_phase(uint32_t id, int literal) const; // a stored phase, not a constant
  const PhaseList *phase_list(uint32_t id) const; // nullptr without phases
  int eflit_in(const LinePhase *p, int literal) const;
  int get_eflit(int literal, int phase) const;
  int update_phase(int pivot, int left_phase, int right_phase);
  int make_eflit(int variable, int phase);
  std::vector<int> shadow(uint32_t id);
  void shadow(uint32_t id, std::vector<int> &result); // into a reused list
  void shadow_without(uint32_t id, const std::vector<int> &left_out,
                      std::vector<int> &kept, std::vector<int> &result);
  template <bool traced>
  void write_shadow(const std::vector<int> &clause, const PhaseList &list,
                    std::vector<int> &result, std::vector<int> *sources) const;
  void drop_phases_outside_clause(uint32_t id);
  void forget(uint32_t id);
  bool is_constant_phase(int phase) const {
    return phase == positive_phase || phase == negative_phase;
  }

  // resolution.cpp
  int translate_resolution_step(uint32_t left_id, uint32_t right_id, uint32_t result_id);

  // The clause ids recorded under `key` for the step being translated; a
  // missing entry is an internal error and reads as no ids (0).
  template <class Map, class Key>
  typename Map::mapped_type recorded_ids(const Map &map, const Key &key,
                                         const char *what) {
    auto it = map.find(key);
    if (it != map.end())
      return it->second;
    report_missing_ids(what);
    return typename Map::mapped_type();
  }
  void report_missing_ids(const char *what);

  // The GRAT reference of the lemma written last to the .rup file.
  int last_lemma() const { return -rup_writer.clause_count; }

  // The GRAT reference of a live proof line; 0 (never a valid reference)
  // when it has none, without entering the id.
  int grat_ref(uint32_t id) const {
    auto it = grat_ids.find(id);
    return it == grat_ids.end() ? 0 : it->second;
  }

  // resolution.cpp: parts of one step
  void assign_merge_phases(StepLists &step);
  void merge_parent_phases(StepLists &step);
  void collect_step_lists(StepLists &step);
  void translate_unreduced_step(StepLists &step);

  // merge_lemmas.cpp
  void write_merge_lemmas(int literal, int left_phase, int right_phase, int pivot,
                          int phase_var, int eflit);
  void write_merge_side(int q, int phase, int side_eflit, int phase_var, int eflit);

  // reduction.cpp
  void add_tailing_reductions(StepLists &step, int is_term);
  void translate_reductions(StepLists &step);
  void skip_reductions_after_conflict(StepLists &step);
  void build_merge_chain(StepLists &step, int gate);
  void write_unreduced_lemmas(StepLists &step, int last, const OrGateIds &clause_gate);
  void write_merged_reduction_lemmas(StepLists &step, int gate);
  void write_simple_reduction_lines(StepLists &step);

  // countermodel.cpp
  uint64_t &countermodel_length(int variable);
  GateIds add_simple_entry(int literal, int gate, std::vector<int> &prop_hints);
  MergedEntry add_merged_entry(int variable, int phase, int gate);
  void finish_merged_entry(int variable, int tail) {
    countermodel_tails[variable] = tail;
  }
  void record_propagations(StepLists &step);
  void pack_prop_sequence(int variable, bool positive);
  // The same with the list already looked up.
  void pack_prop_sequence(int variable, bool positive, std::vector<int> &props);

  // certificate_output.cpp
  bool certificate_outputs_requested() const;
  using Port = CertificatePort;
  void certificate_ports(std::vector<Port> &inputs, std::vector<Port> &outputs) const;
  int certificate_top_variable() const;
  bool write_certificate_outputs();
  bool write_solution(const AigerCertificate &aig);

  // axioms.cpp
  int record_axiom(uint32_t id);
  int record_initial_term(uint32_t id);
  void build_term_hit_table();
  void stamp_term(const std::vector<int> &term);
  bool record_term_hits_by_marks(uint32_t id);
  size_t matrix_index_of_hit_entry(const uint32_t *entry) const;
  bool record_term_hits_by_search(uint32_t id);
  void report_non_hitting_term(uint32_t id, size_t clause_index);
};
