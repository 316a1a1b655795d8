/*
 * Builds the agent's JSON and preflight replies and hands each to the request's respond(). Both
 * kinds take their CORS headers from one function, and those pass through the ASCII check in
 * make_header, so an origin with a non-ASCII byte throws before anything is sent.
 */
#include "agent/agent_reply.h"

#include <stdexcept>

namespace velmora::agent {

namespace {

bool is_ascii(std::string_view text) {
  // Read as unsigned, since a signed char is never 0x80 or more.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

Header make_header(std::string_view name, std::string_view value) {
  if (!is_ascii(name) || !is_ascii(value)) throw std::invalid_argument("valid header");
  return Header{std::string(name), std::string(value)};
}

// `Vary: Origin` goes with the echoed origin, so that a cache does not reuse one origin's reply
// for another.
std::vector<Header> agent_cors_headers(std::string_view origin) {
  return {
      make_header("Access-Control-Allow-Origin", origin),
      make_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS"),
      make_header("Access-Control-Allow-Headers", "Content-Type, X-Velmora-Agent"),
      make_header("Access-Control-Allow-Private-Network", "true"),
      make_header("Access-Control-Max-Age", "600"),
      make_header("Vary", "Origin"),
  };
}

std::string write_json_text(const nlohmann::json& value) {
  // nlohmann::json keeps object members in a std::map, so they come out sorted by name.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void agent_reply(IncomingRequest request, std::uint16_t status, const nlohmann::json& body,
                 const std::optional<std::string>& origin) {
  Reply reply = text_reply(write_json_text(body));
  reply.status = status;
  add_header(reply, make_header("Content-Type", "application/json"));
  // Without an origin the reply carries no CORS header, and no Vary either.
  if (origin) {
    for (Header& header : agent_cors_headers(*origin)) add_header(reply, std::move(header));
  }
  request.respond(reply);
}

void agent_preflight_reply(IncomingRequest request, std::string_view origin) {
  Reply reply = empty_reply(204);
  for (Header& header : agent_cors_headers(origin)) add_header(reply, std::move(header));
  request.respond(reply);
}

}  // namespace velmora::agent
