/*
 * Answers page calls of the form "plugin.operation". The name is split at its first dot, the
 * permission check comes next, and only a granted call reaches the app answers or the host window.
 * A granted operation that nobody answers ends in a different error from a refused one.
 */
#include "platform/framework_ops.h"

namespace velmora::platform {
namespace {

// nullopt means that no such operation exists and becomes an error in the caller, while the JSON
// null given for the bundle type is a real answer.
std::optional<nlohmann::json> app_query(const AppContext& context, std::string_view operation, HostQueries& host) {
  if (operation == "name") return context.package.name;
  if (operation == "identifier") return context.config.identity.identifier;
  if (operation == "version") return context.package.version_text;
  // The program runs from its build folder, not from an installer bundle.
  if (operation == "bundle_type") return nullptr;
  if (operation == "framework_version") return host.engine_version();
  if (operation == "supports_multiple_windows") return false;
  return std::nullopt;
}

}  // namespace

bool is_framework_operation(std::string_view command) { return command.find('.') != std::string_view::npos; }

Result<nlohmann::json> run_framework_operation(const AppContext& context, std::string_view command,
                                               const nlohmann::json& args, std::string_view window_label,
                                               PageContext page, HostQueries& host) {
  // "app.version" gives the plugin "app" and the operation "version"; further dots stay in the
  // operation. The command must contain a dot, which is_framework_operation() tells beforehand.
  const auto dot = command.find('.');
  const std::string_view plugin = command.substr(0, dot);
  const std::string_view operation = command.substr(dot + 1);
  if (!is_allowed(context.permissions, plugin, operation, window_label, page)) {
    return Error{"The operation " + std::string(command) + " is not allowed."};
  }
  if (plugin == "app") {
    if (std::optional<nlohmann::json> answer = app_query(context, operation, host)) return *answer;
  } else if (plugin == "window") {
    if (std::optional<Result<nlohmann::json>> answer = host.window(operation, args)) return std::move(*answer);
  }
  return Error{"The operation " + std::string(command) + " is not available in this program."};
}

}  // namespace velmora::platform
