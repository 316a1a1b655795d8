// system_health: whether the server and its database answer.
#include "actions/handlers.h"
#include "base/project_version.h"
#include "core/clock.h"
#include "store/users.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kVersion = VELMORA_VERSION;

}  // namespace

Outcome system_health(ActionContext& ctx) {
  nlohmann::json report = {{"database", "ok"}, {"server_time", iso_time(now_seconds())}, {"version", kVersion}};
  try {
    // Reading a table proves the file opens and holds the schema.
    store::count_users(ctx.db);
  } catch (const DatabaseError&) {
    report["database"] = "down";
    Failure failure = fail(ApiError::ServiceUnavailable, "The database is not answering.");
    failure.data = report;
    return failure;
  }
  return Success{report, {}};
}

}  // namespace velmora::backend
