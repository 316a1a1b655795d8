/*
 * Decides whether a connection may join a workspace's presence channel and, if so, signs the
 * subscription. The checks run in order: caller, form of the socket id, channel name, membership;
 * the first that fails gives the answer. Only then is the member description built and signed, and
 * the socket tagged through the change feed so that it can be closed later. Exceptions from any
 * step end in an internal error.
 */
#include "realtime/channel_auth.h"

#include <charconv>
#include <iostream>

#include "api/session.h"
#include "broadcast/signature.h"
#include "realtime/change_feed.h"
#include "store/members.h"

namespace velmora::backend {

namespace {

// Must stay equal to the prefix in workspace_channel(), or clients would be authorised for
// channels on which no change is published.
constexpr std::string_view kWorkspacePrefix = "presence-workspace.";

// The protocol's socket ids are two decimal numbers joined by a dot.
bool is_socket_id(std::string_view id) {
  // This finds the first dot; a second one fails the digit test below. So "123.456" passes, while
  // "123", ".5", "5." and "1.2.3" do not. Only digits and one dot can therefore enter the signed
  // data.
  auto dot = id.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == id.size() || id.size() > 64) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i != dot && (id[i] < '0' || id[i] > '9')) return false;
  }
  return true;
}

std::optional<std::int64_t> workspace_of_channel(std::string_view channel) {
  // substr() clamps its length, so a name shorter than the prefix simply compares unequal.
  if (channel.substr(0, kWorkspacePrefix.size()) != kWorkspacePrefix) return std::nullopt;
  auto digits = channel.substr(kWorkspacePrefix.size());
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // All the remaining text must be the number: "presence-workspace.42" gives 42, but "42x" stops
  // early, an empty rest parses nothing and a number too large for 64 bits reports an error. "-1"
  // does parse, hence the test for a positive id.
  if (ec != std::errc() || end != digits.data() + digits.size() || id <= 0) return std::nullopt;
  return id;
}

Outcome authorize(Services& services, const std::string& key, const std::string& secret, const ChannelAuthCall& call) {
  auto lease = services.db.connect();
  std::optional<Caller> caller;
  auto token = bearer_token(call.authorization);
  if (token) caller = caller_for_token(*lease, *token);
  if (!caller) return fail(ApiError::Unauthenticated);

  if (!is_socket_id(call.socket_id)) return field_failure("socket_id", "The socket id is not valid.");
  auto workspace_id = workspace_of_channel(call.channel_name);
  if (!workspace_id) return fail(ApiError::Forbidden, "This channel cannot be joined.");
  auto role = store::member_role(*lease, *workspace_id, caller->id);
  if (!role) return fail(ApiError::Forbidden, "You are not a member of this workspace.");

  nlohmann::json member = {
      {"user_id", caller->id},
      {"user_info", {{"id", caller->id}, {"name", caller->name}, {"role", role_text(*role)}}},
  };
  // Serialised once: the signature covers these exact bytes, so the same string must be signed and
  // sent.
  std::string channel_data = member.dump();
  std::string signature = channel_signature(secret, call.socket_id, call.channel_name, channel_data);
  // Before the answer leaves: the socket is tagged by the time it can subscribe.
  services.feed.socket_authorised(call.socket_id, caller->id, *token);
  // The protocol wants these two members at the top level of the reply, so the
  // caller sends `data` without the envelope.
  return Success{{{"auth", key + ":" + signature}, {"channel_data", channel_data}}, {}};
}

}  // namespace

ActionAnswer authorize_channel(Services& services, const std::string& broadcast_key,
                               const std::string& broadcast_secret, const ChannelAuthCall& call) {
  try {
    auto outcome = authorize(services, broadcast_key, broadcast_secret, call);
    // Failures keep the usual envelope, through answer().
    if (auto* success = std::get_if<Success>(&outcome)) return {200, success->data};
    return answer(outcome);
  } catch (const std::exception& e) {
    std::cerr << "velmora-backend: channel authorisation failed: " << e.what() << "\n";
  }
  return answer(fail(ApiError::Internal));
}

}  // namespace velmora::backend
