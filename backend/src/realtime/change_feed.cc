/*
 * Turns each event reported by the actions into a single call on the Broadcaster. Nearly every
 * call goes through quietly(), so an exception becomes a log line and the caller carries on.
 * Sockets are reached by two kinds of name: channels, for publishing and for ending access to one
 * workspace, and tags, put on a socket when it is authorised. Ending a session or a user finds its
 * sockets by rebuilding the same tag from the same helper, so both sides must keep using it.
 */
#include "realtime/change_feed.h"

#include <iostream>

#include "broadcast/broadcaster.h"
#include "security/tokens.h"

namespace velmora::backend {

namespace {

// User 7 becomes "user:7"; the prefix keeps a user's tag from ever equalling a session's.
std::string user_tag(std::int64_t user_id) { return "user:" + std::to_string(user_id); }

// The digest, as the database keeps it: the token itself stays out of the service.
std::string session_tag(std::string_view session_token) { return "session:" + token_digest(session_token); }

// The broadcast service only queues work here; a failure to queue must not fail the action.
template <class F>
void quietly(const char* what, F&& body) {
  try {
    // Runs at once on the caller's thread, which is why the lambdas below may capture their
    // arguments by reference.
    body();
  } catch (const std::exception& e) {
    std::cerr << "velmora-backend: " << what << " failed: " << e.what() << "\n";
  }
}

}  // namespace

std::string workspace_channel(std::int64_t workspace_id) {
  return "presence-workspace." + std::to_string(workspace_id);
}

void ChangeFeed::workspace_changed(std::int64_t workspace_id, const nlohmann::json& payload,
                                   const std::string& except_socket_id) {
  quietly("publishing a change",
          [&] { m_broadcaster.publish(workspace_channel(workspace_id), "changed", payload, except_socket_id); });
}

std::string docs_channel(const std::string& token) { return "docs." + token; }

void ChangeFeed::docs_changed(const std::string& token) {
  if (token.empty()) return;
  quietly("publishing a docs change",
          [&] { m_broadcaster.publish(docs_channel(token), "changed", nlohmann::json::object(), {}); });
}

// An empty token leaves the bare "docs.", the prefix that every docs channel shares.
bool ChangeFeed::docs_watched() const { return m_broadcaster.listened_under(docs_channel("")); }

void ChangeFeed::socket_authorised(const std::string& socket_id, std::int64_t user_id, std::string_view session_token) {
  // Both tags are built inside the lambda, so a failure to digest the token is logged too instead
  // of reaching the caller.
  quietly("tagging a socket", [&] {
    m_broadcaster.tag_socket(socket_id, {user_tag(user_id), session_tag(session_token)});
  });
}

void ChangeFeed::member_access_changed(std::int64_t workspace_id, std::int64_t user_id) {
  // Names one channel and the user's decimal id rather than user_tag(), which would reach the
  // user's sockets in other workspaces as well.
  quietly("ending a member's channel",
          [&] { m_broadcaster.end_member(workspace_channel(workspace_id), std::to_string(user_id)); });
}

void ChangeFeed::workspace_deleted(std::int64_t workspace_id) {
  quietly("ending a workspace's channel", [&] { m_broadcaster.end_channel(workspace_channel(workspace_id)); });
}

void ChangeFeed::session_ended(std::string_view session_token) {
  quietly("ending a session's sockets", [&] { m_broadcaster.end_tag(session_tag(session_token)); });
}

void ChangeFeed::user_sessions_ended(std::int64_t user_id) {
  quietly("ending a user's sockets", [&] { m_broadcaster.end_tag(user_tag(user_id)); });
}

}  // namespace velmora::backend
