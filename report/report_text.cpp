/*
 * Renders a judged log as plain text: a title, a column of labelled fields, then notes that appear
 * only when their condition holds. The figures come ready-made from LogState and Judgement. The
 * verdict wording follows outcome_of, which main also uses for the exit status, so the two agree.
 */
#include "report/report_text.h"

#include <cstdio>

#include "report/format.h"

namespace {

// Names are padded to 20 characters so that the values line up. snprintf cuts a label at 31
// characters instead of overrunning the buffer, which matters for the "chance of" label, whose
// length varies with the count.
void add_field(std::string& out, const char* name, const std::string& value) {
  char label[32];
  std::snprintf(label, sizeof label, "  %-20s", name);
  out += label;
  out += value;
  out += '\n';
}

// Zero is printed bare, since it cannot be written as a power of two.
std::string point_text(uint64_t point) {
  return point == 0 ? "0" : group_digits(point) + " (" + format_power_of_two(point) + ")";
}

std::string verdict_text(const LogState& state, const Judgement& j) {
  const std::string threshold = format_number(kSignificance, 3);
  switch (outcome_of(state, j)) {
    case Outcome::no_verdict:
      // An allocation failure is named ahead of the general reason for having no verdict.
      if (state.malloc_failures > 0)
        return "no verdict: the searcher could not allocate its table, so its counts say nothing about the hash";
      return "no verdict: the log shows no key hashed yet";
    case Outcome::like_ideal:
      return "like an ideal hash: the chance of this many collisions is not below " + threshold;
    case Outcome::excess:
      // Excess is worded after the switch, the one place where the onset fields are read.
      break;
  }
  return "FAIL: far more collisions than an ideal hash (chance below " + threshold +
         "); significant from key " + point_text(j.onset_point) + " on, at collision " +
         group_digits(j.onset_collision);
}

}  // namespace

std::string format_report(const std::string& title, const std::string& source, const LogState& state,
                          const Judgement& j) {
  std::string out = "Collision search report: " + title + "\n";
  std::string log_line = source + " (" + group_digits(state.line_count) + " lines";
  if (state.skipped_lines > 0) log_line += "; " + group_digits(state.skipped_lines) + " unknown lines skipped";
  add_field(out, "log", log_line + ")");
  add_field(out, "furthest point", "key " + point_text(j.furthest_point) + " of " +
                                       group_digits(kEnumerationKeys) + (state.all_done ? ": all done" : ""));
  add_field(out, "keys hashed",
            group_digits(j.furthest_point) + " (each key up to the furthest point once; the workers' own "
                                             "progress lines prove at least " + group_digits(j.proven_hashed) + ")");
  add_field(out, "collisions", group_digits(j.collisions));
  add_field(out, "expected (ideal)", format_number(j.expected, 3) + " (keys hashed / 2^48)");
  // The joined label is a temporary that lives until the end of this statement, so its c_str()
  // stays valid throughout the call.
  add_field(out, ("chance of >= " + group_digits(j.collisions)).c_str(), format_probability(j.log_chance));
  add_field(out, "verdict", verdict_text(state, j));
  if (state.malloc_failures > 0)
    out += "note: the searcher printed \"could not malloc\" " + group_digits(state.malloc_failures) + " times\n";
  if (j.numbering_broken)
    out += "note: the collision numbers are not 1 to " + group_digits(j.collisions) +
           " each once: collision lines are missing or repeated\n";
  // Zero means that no line was cut short.
  if (state.cut_short_line != 0)
    out += "note: line " + group_digits(state.cut_short_line) +
           " is cut short (the searcher stopped in the middle of it) and is not used\n";
  return out;
}
