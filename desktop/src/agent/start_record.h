// StartRecord: a process-wide, set-once cell with the local agent's start result.
//
// Not set until the setup hook has run; then set once, with no text when the agent started or
// with the start-failure text. A second record is discarded silently. Reads never wait and
// see either nothing or the whole value (one atomic pointer, published with release order).
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace velmora::agent {

class StartRecord {
 public:
  StartRecord() = default;
  StartRecord(const StartRecord&) = delete;
  StartRecord& operator=(const StartRecord&) = delete;
  ~StartRecord();

  void record(std::optional<std::string> error);
  // nullptr while not set; else the recorded value (nullopt: the agent started).
  const std::optional<std::string>* read() const;

 private:
  std::atomic<const std::optional<std::string>*> m_value{nullptr};
};

// The program's one cell, written by start_local_agent and read by agent_status.
StartRecord& agent_start_error();

}  // namespace velmora::agent
