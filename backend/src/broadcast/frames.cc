/*
 * Turns client text into an event name with JSON data, and builds the server's frames as text. Bad
 * JSON does not throw: it ends as nullopt, or as a discarded value in the data, so callers must
 * test the data with is_object() before reading members. Each frame is written by write(), and
 * where data travels as a string, it is JSON text inside JSON text.
 */
#include "broadcast/frames.h"

namespace velmora::backend {

namespace {

using nlohmann::json;

std::string write(const json& message) {
  // Replacing bad UTF-8 keeps a client-supplied byte from ever making a write throw.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<ClientMessage> read_client_message(std::string_view text) {
  json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto event = message.find("event");
  if (event == message.end() || !event->is_string()) return std::nullopt;

  // A message without data gets an empty object, so a bare ping is valid.
  ClientMessage out{event->get<std::string>(), json::object()};
  const auto data = message.find("data");
  if (data != message.end()) {
    // Clients may send data as an object or as a JSON-encoded string of one.
    out.data = data->is_string() ? json::parse(data->get<std::string>(), nullptr, false) : std::move(*data);
  }
  return out;
}

std::string connection_established_frame(std::string_view socket_id, int activity_timeout_s) {
  const json data = {{"socket_id", socket_id}, {"activity_timeout", activity_timeout_s}};
  return write({{"event", "pusher:connection_established"}, {"data", write(data)}});
}

std::string error_frame(std::optional<int> code, std::string_view message) {
  // Here data stays a nested object rather than a string, and a missing code is written as null.
  const json data = {{"code", code ? json(*code) : json(nullptr)}, {"message", message}};
  return write({{"event", "pusher:error"}, {"data", data}});
}

std::string ping_frame() { return write({{"event", "pusher:ping"}, {"data", json::object()}}); }

std::string pong_frame() { return write({{"event", "pusher:pong"}, {"data", json::object()}}); }

std::string presence_subscription_data(const json& hash) {
  json ids = json::array();
  // Takes the keys of the same object that is sent as hash, so ids, hash and count agree: members
  // 7 and 9 give ids ["7","9"] and count 2. An array passed in would yield its indexes instead.
  for (const auto& [user_id, info] : hash.items()) ids.push_back(user_id);
  const json presence = {{"ids", ids}, {"hash", hash}, {"count", hash.size()}};
  return write({{"presence", presence}});
}

std::string subscription_succeeded_frame(std::string_view channel, std::string_view data) {
  return write({{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}, {"data", data}});
}

std::string subscription_error_frame(std::string_view channel, std::string_view type, std::string_view error,
                                     int status) {
  return write({{"event", "pusher:subscription_error"},
                {"channel", channel},
                {"data", {{"type", type}, {"error", error}, {"status", status}}}});
}

std::string member_added_frame(std::string_view channel, std::string_view user_id, const json& user_info) {
  const json data = {{"user_id", user_id}, {"user_info", user_info}};
  return write({{"event", "pusher_internal:member_added"}, {"channel", channel}, {"data", write(data)}});
}

std::string member_removed_frame(std::string_view channel, std::string_view user_id) {
  const json data = {{"user_id", user_id}};
  return write({{"event", "pusher_internal:member_removed"}, {"channel", channel}, {"data", write(data)}});
}

std::string event_frame(std::string_view channel, std::string_view event, std::string_view data) {
  // The data must not go through write() again here: it would be quoted once more, and a client
  // decoding it once would get a string.
  return write({{"event", event}, {"channel", channel}, {"data", data}});
}

}  // namespace velmora::backend
