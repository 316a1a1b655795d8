// Change events of a workspace, published on its presence channel as `changed`.
//
// Actions call this after their change is committed, passing the caller's
// X-Socket-ID so the caller's own connection is left out. Publishing never fails an
// action: the change has happened whether or not anyone is listening.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace velmora::backend {

class Broadcaster;

// The wire name of a workspace's presence channel, "presence-workspace.<id>".
std::string workspace_channel(std::int64_t workspace_id);

class ChangeFeed {
 public:
  explicit ChangeFeed(Broadcaster& broadcaster) : m_broadcaster(broadcaster) {}

  void workspace_changed(std::int64_t workspace_id, const nlohmann::json& payload,
                         const std::string& except_socket_id);

 private:
  Broadcaster& m_broadcaster;
};

}  // namespace velmora::backend
