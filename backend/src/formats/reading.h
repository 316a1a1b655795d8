// One reading of an imported file: the caps it is held to (core/limits.h), the first
// refusal, and the notes on what the file holds that has no place in Velmora.
//
// Readers deep in a document call refuse() and return at once; every loop checks ok(), so
// the first refusal ends the reading and is the sentence the user sees. Records are counted
// as they are made, so an over-large file stops at the cap instead of after being read
// whole. References let a small file name the same part over and over, so two budgets
// bound what following them costs: steps, one for each part of the document a reader
// visits, in proportion to the document's own size, past which the reading is refused; and
// the bytes of text an import writes (bodies, examples, descriptions, field values),
// kMaxImportWrittenBytes in all, past which what is left is cut and a note says so. One
// thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "formats/model.h"

namespace velmora::backend::formats {

class Reading {
 public:
  Reading();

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

  // Steps in proportion to `document`'s values (core/limits.h), which must outlive the
  // reading; until this is called, the budget of the smallest document. The values are
  // counted only as far as the steps taken need, so a reading that stays within the
  // smallest budget never counts them.
  void allow_steps_for(const Value& document);
  // One more part of the document visited; false (and refused) past the step budget.
  bool step();
  // `bytes` more of text written, when the write budget holds them. The first text it does
  // not hold closes it: that text and every later one are cut (left out or left empty by
  // the caller), so what is cut costs nothing more to make.
  bool write(std::size_t bytes);
  // For a text that cannot be left out (an authorisation): past the budget, refused.
  bool write_or_refuse(std::size_t bytes);
  // An example left out because the budget was closed, for the note that says so.
  void cut_example() { ++m_cut_examples; }
  // What may still be written.
  std::size_t writable() const { return m_writable; }
  // The note on what was cut, when anything was.
  std::optional<std::string> cut_note() const;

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
  bool count_more();

  std::size_t m_step_budget;
  std::size_t m_steps_left;
  std::vector<const Value*> m_uncounted;  // what is left of the document to count
  std::size_t m_counted = 0;
  std::size_t m_writable;
  bool m_closed = false;
  std::size_t m_cut_examples = 0;
};

// A count with thousands separators: 1000000 -> "1,000,000".
std::string count_text(std::size_t count);

}  // namespace velmora::backend::formats
