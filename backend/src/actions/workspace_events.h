// The `changed` payloads of workspace and member events, as the client reads them:
// {kind, action, by: {id, name}, ...details}.
#pragma once

#include <nlohmann/json.hpp>

#include "api/action.h"

namespace velmora::backend {

// Publishes {kind, action, by, ...extra} on the workspace's channel, leaving out the
// caller's own connection, and raises the workspace's generation, so its kept collection
// list is made again. Called after the change is committed.
void publish_change(ActionContext& ctx, std::int64_t workspace_id, std::string_view kind, std::string_view action,
                    nlohmann::json extra = nlohmann::json::object());

}  // namespace velmora::backend
