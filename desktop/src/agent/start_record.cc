/*
 * Publishes one heap-allocated result through an atomic pointer: the first record() to replace
 * null wins, and the cell's destructor frees it.
 */
#include "agent/start_record.h"

#include <memory>

namespace velmora::agent {

StartRecord::~StartRecord() { delete m_value.load(std::memory_order_acquire); }

void StartRecord::record(std::optional<std::string> error) {
  auto value = std::make_unique<const std::optional<std::string>>(std::move(error));
  const std::optional<std::string>* expected = nullptr;
  if (m_value.compare_exchange_strong(expected, value.get(), std::memory_order_acq_rel)) {
    // The cell owns the value now; a losing call skips this, so its unique_ptr frees it.
    value.release();
  }
}

const std::optional<std::string>* StartRecord::read() const { return m_value.load(std::memory_order_acquire); }

StartRecord& agent_start_error() {
  // Never destroyed, so a late reader at process exit still finds it.
  static StartRecord* const record = new StartRecord();
  return *record;
}

}  // namespace velmora::agent
