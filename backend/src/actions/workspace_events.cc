#include "actions/workspace_events.h"

#include "actions/collection_snapshots.h"
#include "realtime/change_feed.h"

namespace velmora::backend {

void publish_change(ActionContext& ctx, std::int64_t workspace_id, std::string_view kind, std::string_view action,
                    nlohmann::json extra) {
  // Whatever the workspace's members are told of may show in its collection list.
  raise_workspace_generation(workspace_id);
  nlohmann::json payload = std::move(extra);
  payload["kind"] = kind;
  payload["action"] = action;
  if (ctx.caller) payload["by"] = {{"id", ctx.caller->id}, {"name", ctx.caller->name}};
  ctx.services.feed.workspace_changed(workspace_id, payload, ctx.socket_id);
}

}  // namespace velmora::backend
