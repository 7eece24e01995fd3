// The closing report: proof statistics, countermodel statistics and times.
#include <algorithm>
#include <iomanip>
#include <iostream>

#include "proof_translator.h"

std::string ordinal_suffix(uint64_t n) {
  switch (n) {
  case 1:
    return "st";
  case 2:
    return "nd";
  case 3:
    return "rd";
  default:
    return "th";
  }
}

// Percentage of the body lines that are core lines.
double ProofTranslator::core_share() const {
  // A proof without body lines reports 0 here instead of dividing zero by zero.
  if (!stats.proof_lines)
    return 0.0;
  return 100.0 * static_cast<double>(stats.core_lines) /
         static_cast<double>(stats.proof_lines);
}

void ProofTranslator::print_statistics() {
  std::ostream &out = std::cout;
  out << "\n--- PROOF STATS ------------------\n\n";
  out << "Number of empty constraints:       " << stats.empty_constraints << "\n";
  out << "Number of core proof lines:        " << stats.core_lines << " ("
      << std::setprecision(1) << core_share() << "% of the original " << stats.proof_lines
      << " lines)\n";
  out << "Number of core axioms:             " << stats.axioms << "\n";
  // translate_resolution_step also counts a pure reduction step (right_id 0) here, so this figure
  // and the reduction steps below can overlap.
  out << "Number of core resolution steps:   " << stats.resolution_steps << "\n";
  out << "Number of core reduction steps:    " << stats.reduction_steps << "\n";
  // split_reduction_step raises this total together with one of the two counts below. A merged
  // variable reduced in both signs adds one, and added tailing literals add nothing.
  out << "Number of core literal reductions: " << stats.literal_reductions << "\n";
  out << "      of those, simple reductions: " << stats.simple_reductions << "\n";
  out << "                merged reductions: " << stats.merged_reductions << "\n";
  // Merges whose two phases agree have left the merged list before collect_step_lists counts, so
  // neither merge figure includes them.
  out << "Number of core merge steps:        " << stats.merge_steps << "\n";
  out << "Number of core variable merges:    " << stats.variable_merges << "\n";
  out << "\n";

  std::vector<uint64_t> lengths;
  lengths.reserve(countermodel_lengths.size());
  for (const auto &entry : countermodel_lengths)
    lengths.push_back(entry.second);
  // front(), back() and the median index need at least one element, so an empty list drops the
  // whole section, heading included.
  if (lengths.empty())
    return;
  std::sort(lengths.begin(), lengths.end());
  out << "--- MODEL STATS ------------------\n\n";
  out << "Number of non-empty countermodel arrays: " << lengths.size() << "\n";
  out << "Longest countermodel array length:       " << lengths.back() << "\n";
  out << "               shortest          :       " << lengths.front() << "\n";
  // An even count takes the upper middle value without averaging: lengths 1, 3, 5, 9 give index 2,
  // so 5.
  out << "               median            :       " << lengths[lengths.size() / 2]
      << "\n";
  out << "\n";
}

void ProofTranslator::print_time_report(double translation_time, double total_time) {
  std::ostream &out = std::cout;
  out << "---  TIME STATS ------------------\n\n";
  // The format flags and precision stay set on std::cout after the return.
  out << "Proof translated in " << std::fixed << std::showpoint << std::setprecision(2)
      << translation_time << " seconds\n";
  out << "Total time: " << std::fixed << std::showpoint << std::setprecision(2)
      << total_time << " seconds\n";
  out << "\n";
}
