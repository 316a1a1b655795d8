// Framework operations: page calls named "<plugin>.<operation>" (the program's own commands
// have no dot). Each is checked against the compiled allow-list for the calling window and
// page context before anything runs; granted app queries are answered from the context and
// granted window queries by the host window. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "context/app_context.h"

namespace velmora::platform {

// What the live window and engine answer; the GTK window implements it.
class HostQueries {
 public:
  virtual ~HostQueries() = default;
  // The answer to a window operation, or nullopt when the host has none for it.
  virtual std::optional<Result<nlohmann::json>> window(std::string_view operation, const nlohmann::json& args) = 0;
  virtual std::string engine_version() = 0;
};

bool is_framework_operation(std::string_view command);

// The operation's answer as a JSON value, or the refusal text.
Result<nlohmann::json> run_framework_operation(const AppContext& context, std::string_view command,
                                               const nlohmann::json& args, std::string_view window_label,
                                               PageContext page, HostQueries& host);

}  // namespace velmora::platform
