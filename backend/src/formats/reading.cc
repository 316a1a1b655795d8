#include "formats/reading.h"

#include <algorithm>

#include "core/limits.h"

namespace velmora::backend::formats {

bool Reading::refuse(std::string sentence) {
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
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace velmora::backend::formats
