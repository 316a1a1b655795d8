// What the actions tell the broadcast service: change events of a workspace,
// published on its presence channel as `changed`, and the ends of access.
//
// Actions call this after their change is committed, passing the caller's
// X-Socket-ID so the caller's own connection is left out of a change. Access that
// ends (a member removed, leaving or given another role, a workspace deleted, a
// session signed out, all of a user's sessions ended) closes the broadcast sockets
// that held it, after the change events published before, so their client
// reconnects and is authorised afresh. Nothing here fails an action: the change
// has happened whether or not anyone is listening.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::backend {

class Broadcaster;

// The wire name of a workspace's presence channel, "presence-workspace.<id>".
std::string workspace_channel(std::int64_t workspace_id);

// The wire name of a published documentation's public channel, "docs.<token>".
std::string docs_channel(const std::string& token);

class ChangeFeed {
 public:
  explicit ChangeFeed(Broadcaster& broadcaster) : m_broadcaster(broadcaster) {}

  void workspace_changed(std::int64_t workspace_id, const nlohmann::json& payload, const std::string& except_socket_id);

  // The published documentation of this token changed: `changed` on the public
  // channel "docs.<token>", with no payload, so the open pages read it again.
  void docs_changed(const std::string& token);

  // Whether any published documentation's page is open: when none is, a docs change
  // need not look its token up.
  bool docs_watched() const;

  // A socket was authorised for a channel by this user's session: remembered so
  // that ending the session or the user ends it too.
  void socket_authorised(const std::string& socket_id, std::int64_t user_id, std::string_view session_token);

  // The user's access to the workspace changed (removed, left, another role).
  void member_access_changed(std::int64_t workspace_id, std::int64_t user_id);
  void workspace_deleted(std::int64_t workspace_id);
  void session_ended(std::string_view session_token);
  // Every session of the user ended (a password reset, an account blocked): all its
  // sockets close.
  void user_sessions_ended(std::int64_t user_id);

 private:
  Broadcaster& m_broadcaster;
};

}  // namespace velmora::backend
