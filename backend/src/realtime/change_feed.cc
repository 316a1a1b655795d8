#include "realtime/change_feed.h"

#include <iostream>

#include "broadcast/broadcaster.h"

namespace velmora::backend {

std::string workspace_channel(std::int64_t workspace_id) {
  return "presence-workspace." + std::to_string(workspace_id);
}

void ChangeFeed::workspace_changed(std::int64_t workspace_id, const nlohmann::json& payload,
                                   const std::string& except_socket_id) {
  try {
    m_broadcaster.publish(workspace_channel(workspace_id), "changed", payload, except_socket_id);
  } catch (const std::exception& e) {
    std::cerr << "velmora-backend: publishing a change failed: " << e.what() << "\n";
  }
}

}  // namespace velmora::backend
