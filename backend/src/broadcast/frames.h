// The messages of the broadcast protocol (version 7), as text frames.
//
// Server messages are JSON objects {"event", "channel"?, "data"}; where the
// protocol carries data as a JSON-encoded string, the writers here encode it.
// Pure functions; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend {

// One message from a client: its event name and data (an object, whether the
// client sent it as an object or as a JSON-encoded string).
struct ClientMessage {
  std::string event;
  nlohmann::json data;
};

// nullopt when the text is not a JSON object with a string "event".
std::optional<ClientMessage> read_client_message(std::string_view text);

std::string connection_established_frame(std::string_view socket_id, int activity_timeout_s);
// `code` is the protocol's error code; errors that leave the connection open carry none.
std::string error_frame(std::optional<int> code, std::string_view message);
std::string ping_frame();
std::string pong_frame();
// The data of a presence channel's subscription_succeeded: ids, hash and count
// of the members in `hash` (user id to user info).
std::string presence_subscription_data(const nlohmann::json& hash);
// `data` is already JSON text; it travels as a string.
std::string subscription_succeeded_frame(std::string_view channel, std::string_view data);
std::string subscription_error_frame(std::string_view channel, std::string_view type, std::string_view error,
                                     int status);
std::string member_added_frame(std::string_view channel, std::string_view user_id, const nlohmann::json& user_info);
std::string member_removed_frame(std::string_view channel, std::string_view user_id);
// `data` is already JSON text; it travels as a string.
std::string event_frame(std::string_view channel, std::string_view event, std::string_view data);

}  // namespace velmora::backend
