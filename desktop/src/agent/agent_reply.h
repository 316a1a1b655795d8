// How the agent answers: JSON replies with "application/json", the CORS set for an accepted
// origin, and the empty preflight reply. Every reply is built afresh on the request's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/header.h"
#include "agent/incoming_request.h"

namespace velmora::agent {

// One header; a byte of 0x80 or above in either text is a programming error and throws
// std::invalid_argument("valid header"), which leaves the request to the empty 500 reply.
Header make_header(std::string_view name, std::string_view value);

// The six CORS headers for an accepted origin, in their fixed order.
std::vector<Header> agent_cors_headers(std::string_view origin);

// Compact JSON, object members in ascending byte order of their names at every depth,
// non-ASCII text unescaped. Never fails: invalid UTF-8 is replaced, not refused.
std::string write_json_text(const nlohmann::json& value);

// Writes `body` with `status`; the CORS set is added when `origin` is given. Write failures
// are ignored; the request is consumed.
void agent_reply(IncomingRequest request, std::uint16_t status, const nlohmann::json& body,
                 const std::optional<std::string>& origin);

// 204, no body, the CORS set as the only headers of the agent's own.
void agent_preflight_reply(IncomingRequest request, std::string_view origin);

}  // namespace velmora::agent
