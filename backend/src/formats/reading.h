// One reading of an imported file: the caps it is held to (core/limits.h), the first
// refusal, and the notes on what the file holds that has no place in Velmora.
//
// Readers deep in a document call refuse() and return at once; every loop checks ok(), so
// the first refusal ends the reading and is the sentence the user sees. Records are counted
// as they are made, so an over-large file stops at the cap instead of after being read
// whole. One thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::backend::formats {

class Reading {
 public:
  bool ok() const { return m_refusal.empty(); }
  // Keeps the first refusal only. Returns false, so callers may `return r.refuse(...)`.
  bool refuse(std::string sentence);
  const std::string& refusal() const { return m_refusal; }

  // One more record of its kind; false (and refused) when that passes the kind's cap.
  bool count_collection();
  bool count_item();
  bool count_example();
  bool count_environment();
  bool count_variable();

  // A sentence for the import's message; the same sentence is kept once.
  void note(std::string sentence);
  const std::vector<std::string>& notes() const { return m_notes; }

 private:
  bool count(std::size_t& counter, std::size_t cap, const char* what);

  std::string m_refusal;
  std::vector<std::string> m_notes;
  std::size_t m_collections = 0;
  std::size_t m_items = 0;
  std::size_t m_examples = 0;
  std::size_t m_environments = 0;
  std::size_t m_variables = 0;
};

// A count with thousands separators: 1000000 -> "1,000,000".
std::string count_text(std::size_t count);

}  // namespace velmora::backend::formats
