// Construction of the translator and the translation driver: the DAG pass,
// the core, the second pass line by line, and the end of the run.
#include "proof_translator.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

#include "aig_circuit.h"
#include "input_source.h"
#include "line_reader.h"
#include "lrat_writer.h"

// An output not chosen is still made when a chosen one needs it (the
// certificate for the .cnf, which copies it; the .cnf, .rup and .grat for
// the LRAT proof), else not at all: the empty path.
static std::string made_output(const Settings &settings, OutputFile file,
                               const char *suffix) {
  return settings.makes(file) ? output_files::name(settings, suffix) : std::string();
}

ProofTranslator::ProofTranslator(const Settings &settings)
    : rup_writer(made_output(settings, rup_output, ".rup"), settings.kind_of(rup_output)),
      qrat_writer(made_output(settings, qrat_output, ".qrat"),
                  settings.kind_of(qrat_output, OutputKind::kept)),
      grat(output_files::name(settings, ".grat"), 10000000),
      proof_file(settings.proof_file), formula_file(settings.formula_file),
      settings(settings), verbosity(settings.verbosity),
      extract_core(settings.extract_core), memory_reserve(new char[1 << 20]) {
  // Written at the end, but a failed run removes what stands at these names
  // too, and a directory in the way fails the run before the work.
  for (const auto &[file, suffix] :
       {std::pair<OutputFile, const char *>{grat_output, ".grat"},
        {cnf_output, ".cnf"}}) {
    const std::string name = output_files::name(settings, suffix);
    if (settings.wants(file) && !output_files::claim(name) && blocked_output.empty())
      blocked_output = name;
  }
  // An earlier run's file at the name of an output left out would stand
  // beside this run's outputs as if it were one of them.
  for (const auto &[file, suffix] :
       {std::pair<OutputFile, const char *>{cnf_output, ".cnf"},
        {rup_output, ".rup"},
        {grat_output, ".grat"},
        {qrat_output, ".qrat"},
        {cert_output, ".cert"}})
    if (!settings.wants(file))
      output_files::disown(output_files::name(settings, suffix));
  if (settings.lrat != Settings::Lrat::none) {
    const std::string name = output_files::name(settings, ".lrat");
    if (!output_files::claim(name) && blocked_output.empty())
      blocked_output = name;
  }
  // A certificate made only for the .cnf is removed after the run.
  const std::string cert_file = made_output(settings, cert_output, ".cert");
  const OutputKind cert_kind = settings.kind_of(cert_output);
  if (certificate_outputs_requested()) {
    certificate_graph.reset(new CertificateGraph);
    if (settings.aig_strategy)
      certificate.reset(
          new RecordingCircuit<AIGCircuit>(cert_file, cert_kind, *certificate_graph));
    else
      certificate.reset(
          new RecordingCircuit<CNFCircuit>(cert_file, cert_kind, *certificate_graph));
  } else if (settings.aig_strategy) {
    certificate.reset(new AIGCircuit(cert_file, cert_kind));
  } else {
    certificate.reset(new CNFCircuit(cert_file, cert_kind));
  }
}

static Settings settings_of(const std::string &proof_file,
                            const std::string &formula_file, int verbosity,
                            bool extract_core, bool aig_strategy) {
  Settings settings;
  settings.proof_file = proof_file;
  settings.formula_file = formula_file;
  settings.verbosity = verbosity;
  settings.extract_core = extract_core;
  settings.aig_strategy = aig_strategy;
  return settings;
}

ProofTranslator::ProofTranslator(const std::string &proof_file,
                                 const std::string &formula_file, int verbosity,
                                 bool extract_core, bool aig_strategy)
    : ProofTranslator(
          settings_of(proof_file, formula_file, verbosity, extract_core, aig_strategy)) {}

/*------------------------------------------------------------------------*/

static double seconds_between(std::clock_t from, std::clock_t to) {
  return static_cast<double>(to - from) / 1000000.0;
}

namespace {

// What tells one state of a regular file from another: a proof that is cut
// short, grown, rewritten or replaced between the passes is another proof.
// A pipe is read the second time from a private copy and needs no stamp
// (`known` stays false).
struct FileStamp {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {0, 0};

  explicit FileStamp(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return;
    known = true;
    device = st.st_dev;
    inode = st.st_ino;
    size = st.st_size;
    modified = st.st_mtim;
  }
  bool operator==(const FileStamp &o) const {
    return known && o.known && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

} // namespace

bool ProofTranslator::translate() {
  bool ok = false;
  try {
    ok = translate_proof();
  } catch (const std::bad_alloc &) {
    report_out_of_memory();
  } catch (const std::length_error &) { // a table asked for beyond its maximum size
    report_out_of_memory();
  }
  if (!ok)
    abandon_outputs();
  return ok;
}

void ProofTranslator::report_out_of_memory() {
  memory_reserve.reset();
  output_error = true;
  std::cout << "ERROR: out of memory while " << activity;
  if (activity_line)
    std::cout << " " << activity_line;
  std::cout << std::endl;
  std::cerr << "FAIL" << std::endl;
}

// A failed translation keeps its .qrat and core files, as far as they got;
// any other failure keeps nothing.
void ProofTranslator::abandon_outputs() {
  certificate->close_circuit();
  rup_writer.close();
  qrat_writer.close();
  for (auto &core : core_streams)
    core->close();
  output_run.abandon(translating_lines && !output_error);
}

bool ProofTranslator::translate_proof() {
  const std::clock_t run_start = std::clock();
  // An output that could not even be opened fails the run before the work.
  if (!outputs_written())
    return false;
  const FileStamp proof_stamp(proof_file);
  Input proof_input;
  if (!proof_input.open(proof_file, true))
    return input_failed(proof_input);
  std::istream &proof = proof_input.stream();
  auto proof_unchanged = [&] {
    if (!proof_stamp.known || FileStamp(proof_file) == proof_stamp)
      return true;
    std::cout << "ERROR: The proof file " << proof_file << " changed while it was read\n";
    return false;
  };

  activity = "reading the prefix of the proof";
  qrp_format = skip_comments(proof);
  if (header_failed)
    return fail_translation();
  if (verbosity >= 1)
    std::cout << "--- kelvorn     ------------------\n\n"
              << (qrp_format ? "QRP format detected." : "Zorv format detected.") << "\n";
  const std::streampos body = read_prefix(proof);
  if (body == std::streampos(-1))
    return fail_translation();

  // DAG pass: the parents of every line and the empty constraints.
  if (verbosity >= 1)
    std::cout << "Parsing the DAG structure of the proof..." << std::flush;
  std::clock_t phase_start = std::clock();
  activity = "reading the DAG structure of the proof";
  const auto proof_bytes = [&proof_input] { return proof_input.bytes_read(); };
  progress.begin_pass("first pass", proof_bytes, proof_input.size());
  ParentMap parents;
  std::vector<uint32_t> empty_ids;
  if (qrp_format) {
    const uint32_t empty = parse_DAG_structure_QRP(proof, parents);
    // (A trace cut short by a failed input is reported as that failure.)
    if (empty && !header_failed && proof_input.error().empty() &&
        !read_result_line(proof))
      return fail_translation();
    if (header_failed)
      return fail_translation();
    if (empty)
      empty_ids.push_back(empty);
  } else {
    empty_ids = parse_DAG_structure_Zorv(proof, parents);
  }
  progress.end_pass();
  if (!proof_input.error().empty())
    return input_failed(proof_input);
  if (empty_ids.empty()) {
    std::cerr << "FAIL" << std::endl;
    certificate->close_circuit();
    rup_writer.close();
    return false;
  }
  stats.empty_constraints = empty_ids.size();
  if (extract_core)
    open_core_files(empty_ids);
  const uint32_t last = empty_ids.back();
  // The bit table covers the ids up to the last empty constraint unless they
  // lie far apart: an id near 2^32 must not cost a table of 512 MB. Larger
  // ids of term lines go into sparse_term_lines.
  term_lines.assign(std::min(static_cast<size_t>(last) + 1, 2 * parents.size() + 64),
                    false);
  if (verbosity >= 1)
    std::cout << " done (" << std::fixed << std::showpoint << std::setprecision(2)
              << seconds_between(phase_start, std::clock()) << "s)\n\n";

  // The intermediate resolvents of a chain take two ids that no proof line
  // carries: the first ones above the last empty constraint, past 2^32 - 1
  // from 1 on again, so that ids up to the top of their range stay usable.
  uint32_t candidate = last;
  for (uint32_t &scratch : scratch_ids) {
    ParentMap::Parents unused;
    do
      candidate++;
    while (candidate == 0 || parents.find(candidate, unused));
    scratch = candidate;
  }

  // Formula and core.
  activity = "reading the formula";
  if (!read_qdimacs() || (formula_given && !prefixes_agree()))
    return fail_translation();
  int formula_count = 0;
  if (formula_given) {
    formula_max_var = max_var;
    if (sat_proof) {
      if (!fresh_variables_left(matrix.size())) {
        std::cout << "ERROR: Too few variables left above " << max_var
                  << " for the selectors of " << matrix.size() << " clauses\n";
        return fail_translation();
      }
      clause_selectors.reserve(matrix.size());
      for (const std::vector<int> &clause : matrix) {
        clause_selectors.push_back(get_fresh_variable());
        formula_count += static_cast<int>(clause.size()) + 1;
      }
      formula_count += 1;
    } else {
      for (std::vector<int> &clause : matrix)
        sort_and_remove_duplicate_literals(clause);
      formula_count = static_cast<int>(matrix.size());
    }
  }
  activity = "finding the core of the proof";
  last_use = find_core(empty_ids, parents);
  core_size = last_use.size();
  if (formula_given)
    formula_clause_count = formula_count;
  certificate->id_base = formula_clause_count;
  proof.clear();
  proof.seekg(body);
  if (!proof_unchanged())
    return fail_translation();
  // Slower, not wrong: the copy of a slow decompression found no room.
  if (!proof_input.lost_copy().empty() && verbosity >= 0)
    std::cout << "kelvorn WARNING: " << proof_input.lost_copy()
              << "; the second pass decompresses the proof again\n";

  // Set-up of the translation.
  phase_start = std::clock();
  positive_phase = 2147483647;
  negative_phase = -2147483647;
  proof_max_var = max_var;
  // The certificate graph is a table by variable, as are the circuit's
  // literals: variable numbers far beyond any real formula's are refused
  // before the translation rather than paid for in memory.
  if (certificate_graph && proof_max_var > CertificateGraph::largest_variable) {
    std::cout << "ERROR: the certificate circuit takes variables up to "
              << CertificateGraph::largest_variable << ", the formula and proof have "
              << proof_max_var << "\n";
    return fail_translation();
  }
  if ((settings.lrat != Settings::Lrat::none || settings.deletions) &&
      proof_max_var > LRATWriter::largest_variable) {
    std::cout << "ERROR: --lrat, --lrat-binary and --delete take variables up to "
              << LRATWriter::largest_variable << ", the formula and proof have "
              << proof_max_var << "\n";
    return fail_translation();
  }
  grat.open_proof();
  conflict_id = 0;
  activity = "setting up the translation";
  if (sat_proof && formula_given)
    write_tautology_lemmas();
  matrix_pos = 0;

  activity = "translating the proof line with the id";
  // (The size is asked again: the second pass of a pipe reads its copy.)
  progress.begin_pass("second pass", proof_bytes, proof_input.size());
  translating_lines = true;
  const bool read = translate_body(proof);
  progress.end_pass();
  const bool unchanged = proof_unchanged();
  if (!unchanged || !proof_input.error().empty())
    translating_lines = false; // what was translated is not the proof given
  if (!unchanged)
    return fail_translation();
  if (!read)
    return false;
  if (!proof_input.error().empty())
    return input_failed(proof_input);
  activity_line = 0;
  if (proof_invalid || internal_fault || !second_pass_complete())
    return fail_translation();
  return finish_translation(run_start, phase_start);
}

// The second pass must meet every core line that the first pass found and
// end with the empty constraint derived: a proof cut short between the
// passes, or a stream that cannot be read twice, leaves it without them.
bool ProofTranslator::second_pass_complete() {
  if (stats.core_lines < core_size) {
    std::cout << "ERROR: The second pass over the proof read " << stats.core_lines
              << " of its " << core_size << " core lines\n";
    return false;
  }
  if (!conflict_id) {
    std::cout << "ERROR: The proof derived no empty constraint\n";
    return false;
  }
  return true;
}

void ProofTranslator::open_core_files(const std::vector<uint32_t> &empty_ids) {
  for (uint32_t id : empty_ids) {
    core_streams.emplace_back(new OutputBuffer(
        output_files::name(settings, ".core." + std::to_string(id)), OutputKind::kept));
    for (const std::string &line : prefix_lines)
      *core_streams.back() << line << "\n";
  }
}

// Matrix clause i is the selector gate s_i <-> (l1 | ... | ln) of the formula
// part (see combine): one two-literal clause per literal, then the long
// clause. A clause holding a complementary pair is satisfied by every
// assignment, so its selector is derived as a unit lemma from the two-literal
// clauses of the pair.
void ProofTranslator::write_tautology_lemmas() {
  tautologies.assign(matrix.size(), false);
  int before = 0; // the selector gates open the formula part
  for (size_t i = 0; i < matrix.size(); i++) {
    const std::vector<int> &clause = matrix[i];
    const int n = static_cast<int>(clause.size());
    const OrGateIds gate = gate_ids_after<OrGateIds>(before, clause.size());
    for (int j = 0; j < n && !tautologies[i]; j++)
      for (int m = j + 1; m < n; m++)
        if (clause[m] == -clause[j]) {
          tautologies[i] = true;
          rup_writer.write_clause({clause_selectors[i]});
          const int r = rup_writer.clause_count;
          grat.open_rup_lemma(-r);
          grat.unit(gate.input(j));
          grat.close_rup_lemma(gate.input(m));
          grat.unit_clause(-r);
          break;
        }
    before = gate.last();
  }
}

/*------------------------------------------------------------------------*/
// Second pass.

bool ProofTranslator::line_is_term(uint32_t id) const {
  if (id < term_lines.size())
    return term_lines[id];
  return sparse_term_lines.count(id) != 0;
}

bool ProofTranslator::translate_body(std::istream &proof) {
  LineReader reader(proof, settings.max_line_length);
  std::string_view line;
  std::vector<uint32_t> more_parents;
  // Room for the GRAT items of the core lines (a line gives a few to a few
  // dozen), up to the spill limit and a little beyond for the line that
  // crosses it: growing the buffer by doubling copied it again and again
  // and held old and new copy at once. Room never written takes no memory,
  // so the estimate errs on the large side; a run of a few lines (as in
  // fuzzing) stays small.
  grat.buffer.reserve(std::min<size_t>(grat.buffer_limit + grat.buffer_limit / 8,
                                       64 * static_cast<size_t>(last_use.size())));
  uint64_t progress_previous = 1, progress_next = 1;
  while (reader.next(line)) {
    progress.line();
    more_parents.clear();
    uint32_t first_parent = 0;
    bool is_term = false;
    const char *rest;
    const uint32_t id = read_proof_line_head(line, rest, is_term);
    activity_line = id;
    if (id < term_lines.size())
      term_lines[id] = is_term;
    stats.proof_lines++;
    // The first pass ends at the QRP result line; lines after it belong to
    // no proof (they may even repeat ids of its lines).
    if (qrp_format && !line.empty() && is_result_line_start(line[0]))
      break;
    if (!last_use.count(id)) {
      clauses.erase(id);
      continue;
    }
    if (!line_kind_fits_proof(id, is_term))
      return false;
    // Only core lines are ever asked for their flag; ids are not repeated.
    if (is_term && id >= term_lines.size())
      sparse_term_lines.insert(id);
    std::vector<int> &clause = clauses[id];
    clause.clear();
    if (!read_plain_resolution_line(line, rest, id, is_term, clause, first_parent,
                                    more_parents)) {
      bool increasing;
      read_proof_line_rest(line, rest, clause, first_parent, more_parents, &increasing);
      // Strictly increasing magnitudes are canonical as they stand, negated
      // or not; anything else (a merged pair, disorder) takes the general way.
      if (!increasing)
        make_line_canonical(clause, is_term);
      else if (is_term)
        negate(clause);
    }
    stats.core_lines++;
    if (extract_core)
      copy_to_core_files(id, line);

    if (first_parent && !parents_are_live(id, first_parent, more_parents))
      return false;
    if (!first_parent) {
      if (record_axiom(id) < 0)
        return fail_translation();
      if (!formula_given) {
        last_use[id] = 0;
        internal_axioms.push_back(id);
      }
    } else if (more_parents.empty()) {
      if (translate_resolution_step(first_parent, 0, id)) {
        std::cout << "the failed step was a reduction step\n";
        proof_invalid = true;
      }
      release_after_last_use(id, first_parent, more_parents);
    } else if (!translate_chain(id, first_parent, more_parents)) {
      return false;
    }
    checked_step = CheckedStep();
    if (internal_fault)
      break; // translate fails the run

    if (grat.buffer.size() > grat.buffer_limit) {
      if (settings.makes(grat_output))
        grat.dump_buffer();
      else
        grat.buffer.clear(); // nothing reads it
    }
    if (verbosity >= 2 && stats.core_lines >= progress_next) {
      std::cout << "INFO: " << stats.core_lines << " core proof lines processed."
                << " The GRAT proof buffer now has " << grat.buffer.size()
                << " entries.\n";
      const uint64_t next = progress_previous + progress_next;
      progress_previous = progress_next;
      progress_next = next;
    }
  }
  // The first pass read the same lines; this one meets a longer line only
  // when the file changed in between.
  if (reader.too_long()) {
    report_long_line(qrp_format ? "QRP" : "Zorv-proof",
                     header_lines + reader.line_number() + 1);
    return fail_translation();
  }
  return true;
}

// The lines that an empty clause depends on are clauses, those of an empty
// term are terms. The checks take the roles of the quantifiers from each
// line's kind, so a term among the clauses of a refutation would let a step
// resolve on a universal variable or reduce an existential one, and the
// certificate would give that existential variable a value.
bool ProofTranslator::line_kind_fits_proof(uint32_t id, bool is_term) {
  if (is_term == sat_proof)
    return true;
  std::cout << "ERROR: The line with the id " << id << " is a "
            << (is_term ? "term" : "clause") << ", but the proof is "
            << (sat_proof ? "a proof of truth, whose lines are terms"
                          : "a refutation, whose lines are clauses")
            << "\n";
  return false;
}

// A QRP core file ends with the trace's result line, which tells a reader
// whether its lines are clauses or terms.
void ProofTranslator::close_core_files() {
  for (auto &core : core_streams) {
    if (qrp_format && !result_line.empty())
      *core << result_line << "\n";
    core->close();
  }
}

// Every parent must be an earlier core line whose clause is still held. Any
// other id (a line not read yet, the line itself, a released line, an id no
// line carries) has no clause and no GRAT reference: translating the step
// would take it for an empty clause named by the invalid id 0.
bool ProofTranslator::parents_are_live(uint32_t id, uint32_t first_parent,
                                       const std::vector<uint32_t> &more_parents) {
  auto live = [&](uint32_t parent) {
    if (parent != id && clauses.count(parent))
      return true;
    std::cout << "ERROR: Parent " << parent << " of the line with the id " << id
              << " is not an earlier proof line still in use\n";
    return false;
  };
  if (!live(first_parent))
    return false;
  for (uint32_t parent : more_parents)
    if (!live(parent))
      return false;
  return true;
}

void ProofTranslator::copy_to_core_files(uint32_t id, std::string_view line) {
  auto it = core_membership.find(id);
  if (it == core_membership.end())
    return;
  for (uint32_t k : it->second)
    *core_streams[k] << line << "\n";
}

// A line with parents f, p_0 .. p_(k-1) is derived by k resolutions; the
// intermediate resolvents alternate between the two scratch ids.
//
// Solvers that reduce a constraint before they resolve it do not always
// write that reduction: the line then claims what follows from f reduced,
// which f itself does not give. When the chain fails as written and f has
// literals that a reduction of f alone removes, it is translated once more
// as that reduction followed by the resolutions. The steps of the failed
// attempt are valid steps whose lemmas no later step names; its messages
// are printed only when the second attempt fails too.
bool ProofTranslator::translate_chain(uint32_t id, uint32_t first_parent,
                                      const std::vector<uint32_t> &more_parents) {
  const size_t k = more_parents.size();
  if (!scratch_ids_free(id, k))
    return false;
  step_messages = &deferred_step_messages;
  size_t failed = resolve_chain(id, first_parent, first_parent, 0, more_parents);
  if (failed < k) {
    const std::string messages = deferred_step_messages.str();
    const uint32_t reduced = scratch_ids[0];
    // The reduced parent takes the first scratch id, the resolvents after
    // it alternate from the second one on.
    const bool free =
        !clauses.count(reduced) && (k < 2 || !clauses.count(scratch_ids[1]));
    if (free && reduce_first_parent(first_parent, reduced) &&
        resolve_chain(id, first_parent, reduced, 1, more_parents) == k)
      failed = k;
    deferred_step_messages.str("");
    if (failed < k) {
      step_messages = &std::cout;
      std::cout << messages;
      print_chain_failure(id, more_parents[failed], failed);
      return false;
    }
  }
  step_messages = &std::cout;
  release_after_last_use(id, first_parent, more_parents);
  return true;
}

// The resolutions of a chain from `left` on, the first result under
// scratch_ids[slot]; `left` (when it is not the first parent) and every
// intermediate resolvent are forgotten after their step. Returns the
// position of the step that failed, or the number of steps.
size_t ProofTranslator::resolve_chain(uint32_t id, uint32_t first_parent, uint32_t left,
                                      int slot,
                                      const std::vector<uint32_t> &more_parents) {
  const size_t k = more_parents.size();
  for (size_t i = 0; i + 1 < k; i++) {
    const uint32_t t = scratch_ids[slot];
    slot = 1 - slot;
    const uint32_t right = more_parents[i];
    clauses[t] = resolve(clauses[left], clauses[right], line_is_term(right));
    const int r = translate_resolution_step(left, right, t);
    if (left != first_parent)
      forget(left);
    if (r) {
      forget(t);
      return i;
    }
    left = t;
  }
  const int r = translate_resolution_step(left, more_parents[k - 1], id);
  if (left != first_parent)
    forget(left);
  return r ? k - 1 : k;
}

// The reduction of the first parent alone into `reduced_id`, translated as
// a reduction step; false (and nothing translated) when it removes nothing
// or fails.
bool ProofTranslator::reduce_first_parent(uint32_t first_parent, uint32_t reduced_id) {
  const bool is_term = line_is_term(first_parent);
  std::vector<int> reduct = resolve(clauses[first_parent], {}, is_term);
  if (reduct.size() == clauses[first_parent].size())
    return false;
  clauses[reduced_id] = std::move(reduct);
  set_line_is_term(reduced_id, is_term);
  if (translate_resolution_step(first_parent, 0, reduced_id)) {
    forget(reduced_id);
    return false;
  }
  return true;
}

void ProofTranslator::set_line_is_term(uint32_t id, bool is_term) {
  if (id < term_lines.size())
    term_lines[id] = is_term;
  else if (is_term)
    sparse_term_lines.insert(id);
  else
    sparse_term_lines.erase(id);
}

// The intermediate resolvents take ids that no line of the first pass
// carries; a live line holding one all the same would lose its clause to
// the chain, so the step is refused rather than translated.
bool ProofTranslator::scratch_ids_free(uint32_t id, size_t steps) {
  for (size_t slot = 0; slot < 2 && slot + 1 < steps; slot++)
    if (clauses.count(scratch_ids[slot])) {
      std::cout << "ERROR: The line with the id " << id << " needs the id "
                << scratch_ids[slot]
                << " for an intermediate resolvent, but a proof line with that id"
                   " is still in use\n";
      return false;
    }
  return true;
}

void ProofTranslator::release_after_last_use(uint32_t id, uint32_t first_parent,
                                             const std::vector<uint32_t> &more_parents) {
  auto release = [&](uint32_t parent) {
    const uint32_t *use = last_use.find(parent);
    if (use && *use == id) {
      last_use.erase(parent);
      forget(parent);
    }
  };
  release(first_parent);
  for (uint32_t parent : more_parents)
    release(parent);
}

void ProofTranslator::print_chain_failure(uint32_t id, uint32_t parent,
                                          uint64_t position) {
  std::cout << "intermediate resolution failed\n"
            << "learned clause id: " << id << "\n"
            << "parent_right: " << parent << " (" << position + 2
            << ordinal_suffix(position + 2) << " in that derivation)\n";
}

/*------------------------------------------------------------------------*/
// End of the run.

// A compressed proof that is corrupt or cut short, a malformed binary QRP
// trace or a failed copy of a pipe ends the stream early; what was read up
// to there proves nothing.
bool ProofTranslator::input_failed(const Input &input) {
  std::cout << input.error() << "\n";
  return fail_translation();
}

// The proof was read to its end but has no valid derivation: nothing is
// completed, and the caller removes the outputs.
bool ProofTranslator::fail_translation() {
  std::cerr << "FAIL" << std::endl;
  return false;
}

bool ProofTranslator::finish_translation(std::clock_t run_start,
                                         std::clock_t phase_start) {
  activity = "writing the GRAT proof";
  // Every empty constraint the proof reached stands for a clause by now.
  if (!conflict_id)
    internal_error("no clause stands for the empty constraint");
  grat.conflict_clause(conflict_id);
  const bool grat_written =
      !settings.makes(grat_output) ||
      grat.write_grat_proof(certificate->last_id(), settings.kind_of(grat_output));
  if (verbosity >= 2)
    grat.display_grat_proof_human_readable();
  // The proof stands in its file now: the buffer, up to the spill limit,
  // is given back before the LRAT stage takes its own memory.
  std::vector<int32_t>().swap(grat.buffer);
  if (grat_written)
    start_lrat_proof();
  certificate->close_circuit(max_var);
  rup_writer.close();
  qrat_writer.close();
  close_core_files();
  if (!grat_written) {
    output_error = true;
    std::cout << "ERROR: unable to " << (grat.failed_reading ? "read back" : "write")
              << " file " << grat.failed_file << "\n";
    std::cerr << "FAIL" << std::endl;
    return false;
  }
  if (!outputs_written())
    return false;
  activity = "writing the certificate circuit";
  if (certificate_graph && !write_certificate_outputs())
    return false;
  activity = "assembling the .cnf file";
  if (settings.makes(cnf_output) && !assemble_cnf())
    return false;
  if (!write_lrat_proof())
    return false;
  // After an internal error none of the outputs can be trusted; the caller
  // removes them.
  if (internal_fault) {
    std::cerr << "FAIL" << std::endl;
    return false;
  }
  std::string failed;
  if (!output_run.commit(failed))
    return report_unwritable(failed);
  // The outputs stand complete under their names: a reader of standard
  // output that went away no longer makes the run a failure.
  std::signal(SIGPIPE, SIG_IGN);
  if (verbosity >= 1)
    print_statistics();
  const std::clock_t phase_end = std::clock();
  if (verbosity >= 1)
    print_time_report(seconds_between(phase_start, phase_end),
                      seconds_between(run_start, std::clock()));
  if (verbosity >= 0)
    std::cout << "OK\n";
  return true;
}

// The certificate is read back from where it is written until the commit.
bool ProofTranslator::assemble_cnf() {
  const std::string cnf_file = output_files::name(settings, ".cnf");
  // A copy: opening the .cnf enters another output and may move the names.
  const std::string cert_file = certificate->path();
  const OutputKind kind = settings.kind_of(cnf_output);
  const bool cnf_written = formula_given ? combine(cert_file, cnf_file, kind)
                                         : combine_internal(cert_file, cnf_file, kind);
  if (!cnf_written)
    return report_unwritable(cnf_file);
  return true;
}

// The LRAT proof and the deletions, from the finished .cnf, .rup and .grat
// (kept or not). The outputs stand under their temporary names until the
// run commits. The uses of the clauses are counted from the .grat alone,
// from the moment it is written, while the other outputs are closed and
// the .cnf is assembled.
void ProofTranslator::start_lrat_proof() {
  if (settings.lrat == Settings::Lrat::none && !settings.deletions)
    return;
  LRATWriter::Files files;
  files.rup = output_files::where(output_files::name(settings, ".rup"));
  files.grat = output_files::where(output_files::name(settings, ".grat"));
  if (settings.lrat != Settings::Lrat::none)
    files.lrat = output_files::name(settings, ".lrat");
  files.binary = settings.lrat == Settings::Lrat::binary;
  files.deletions = settings.deletions;
  lrat_writer.reset(new LRATWriter(files));
  lrat_writer->count_uses_ahead();
}

bool ProofTranslator::write_lrat_proof() {
  if (!lrat_writer)
    return true;
  lrat_writer->cnf_is(output_files::where(output_files::name(settings, ".cnf")));
  const bool written = lrat_writer->write();
  if (!written) {
    std::cout << "ERROR: " << lrat_writer->error << "\n";
    std::cerr << "FAIL" << std::endl;
  }
  // Its memory is given back before the run ends.
  lrat_writer.reset();
  return written;
}

// A full disk or an output that cannot be opened loses lines silently; the
// writers only remember that a write failed. The outputs are complete only
// if none did.
bool ProofTranslator::outputs_written() {
  if (!certificate->good())
    return report_unwritable(output_files::name(settings, ".cert"));
  if (!rup_writer.good())
    return report_unwritable(rup_writer.stream().name());
  if (!qrat_writer.good())
    return report_unwritable(qrat_writer.stream().name());
  for (const auto &core : core_streams)
    if (!core->good())
      return report_unwritable(core->name());
  if (!blocked_output.empty())
    return report_unwritable(blocked_output);
  return true;
}

bool ProofTranslator::report_unwritable(const std::string &file) {
  output_error = true;
  std::cout << "ERROR: unable to write file " << file << "\n";
  std::cerr << "FAIL" << std::endl;
  return false;
}
