/*
 * Holds one import to its limits through shared state. A reading is good while its refusal
 * sentence is empty; once one is set, step(), write() and the record counters all return false.
 * step() spends a budget that count_more() enlarges by walking the document a stretch at a time,
 * while the write budget is fixed and, once overrun, stays closed for cut_note() to report.
 */
#include "formats/reading.h"

#include <algorithm>

#include "core/limits.h"

namespace velmora::backend::formats {

Reading::Reading()
    : m_step_budget(kMinImportSteps), m_steps_left(kMinImportSteps), m_writable(kMaxImportWrittenBytes) {}

// Only the root is queued here. The stack holds pointers into the document, so the document must
// not change while step() may still count.
void Reading::allow_steps_for(const Value& document) { m_uncounted = {&document}; }

// Counts values until they allow as many steps again as the budget holds, or to the end;
// false when there is nothing more to count.
bool Reading::count_more() {
  if (m_uncounted.empty()) return false;
  // Doubling keeps the counting in proportion to the steps taken: with a budget of 1,000 and 10
  // steps a value, the walk pauses at the 200th value and hands out 1,000 more.
  const std::size_t target = 2 * m_step_budget;
  while (!m_uncounted.empty() && kImportStepsPerValue * m_counted < target) {
    const Value* at = m_uncounted.back();
    m_uncounted.pop_back();
    ++m_counted;
    if (at->is_structured()) {
      for (const Value& child : *at) m_uncounted.push_back(&child);
    }
  }
  // A document too small to earn the minimum keeps it, so the budget never falls and the unsigned
  // difference below cannot wrap.
  const std::size_t budget = std::max(kMinImportSteps, kImportStepsPerValue * m_counted);
  m_steps_left += budget - m_step_budget;
  m_step_budget = budget;
  return true;
}

bool Reading::step() {
  if (!ok()) return false;
  // A count may add no steps, so this repeats until some are left or the stack is empty.
  while (m_steps_left == 0 && count_more()) {
  }
  if (m_steps_left > 0) {
    --m_steps_left;
    return true;
  }
  return refuse("Reading the file means following its references through more than " + count_text(m_step_budget) +
                " of its parts; an import takes at most " + count_text(kImportStepsPerValue) +
                " for each value the file holds, and at least " + count_text(kMinImportSteps) + ".");
}

bool Reading::write(std::size_t bytes) {
  if (!ok() || m_closed) return false;
  if (bytes <= m_writable) {
    m_writable -= bytes;
    return true;
  }
  // With 10 bytes left, a text of 12 closes the budget and a later one of 3 is cut too; one of
  // exactly 10 would have fitted.
  m_closed = true;
  m_writable = 0;
  return false;
}

bool Reading::write_or_refuse(std::size_t bytes) {
  if (write(bytes)) return true;
  return refuse("The file's authorisations, written into every request that names them, come to more than " +
                std::to_string(kMaxImportWrittenBytes / (1024 * 1024)) + " MB; an import is limited to that.");
}

std::optional<std::string> Reading::cut_note() const {
  if (!m_closed) return std::nullopt;
  std::string sentence = "The file's examples, bodies and descriptions come to more than " +
                         std::to_string(kMaxImportWrittenBytes / (1024 * 1024)) +
                         " MB as an import writes them, so what came after that was left out";
  if (m_cut_examples > 0)
    sentence += " (" + count_text(m_cut_examples) + (m_cut_examples == 1 ? " example" : " examples") + " among it)";
  return sentence + ".";
}

bool Reading::refuse(std::string sentence) {
  // An empty sentence would refuse nothing, since ok() tests for emptiness.
  if (m_refusal.empty()) m_refusal = std::move(sentence);
  return false;
}

bool Reading::count(std::size_t& counter, std::size_t cap, const char* what) {
  if (!ok()) return false;
  if (++counter <= cap) return true;
  return refuse("The file holds more than " + count_text(cap) + " " + what + "; an import is limited to that.");
}

bool Reading::count_collection() { return count(m_collections, kMaxImportCollections, "collections"); }
bool Reading::count_item() { return count(m_items, kMaxImportItems, "folders and requests"); }
bool Reading::count_example() { return count(m_examples, kMaxImportExamples, "examples"); }
bool Reading::count_environment() { return count(m_environments, kMaxImportEnvironments, "environments"); }
bool Reading::count_variable() { return count(m_variables, kMaxImportVariables, "variables"); }

void Reading::note(std::string sentence) {
  if (std::find(m_notes.begin(), m_notes.end(), sentence) == m_notes.end()) m_notes.push_back(std::move(sentence));
}

std::string count_text(std::size_t count) {
  std::string digits = std::to_string(count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma precedes a digit when the digits from it onwards number a multiple of three: 12345
    // gets one at i = 2, giving 12,345.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace velmora::backend::formats
