// The request and response records as they cross the IPC boundary and the local agent.
//
// Two reading roads accept the same documents with the same defaults and messages:
// http_request_from_value (a parsed value: the IPC road) and read_http_request
// (JSON text: the agent road, with positions and duplicate fields refused).
// Unknown members are skipped, every record may also be written as an array of its field
// values in field order, and nesting deeper than kMaxJsonDepth is refused. The rules are
// written once in request_reading.h; json_text_reader.h and json_tree_source.h feed them.
// The readers are pure and may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/records.h"

namespace velmora {

// Agent road: one HttpRequest from JSON text; errors end in " at line L column C".
Result<HttpRequest> read_http_request(std::string_view text);

// IPC road: one HttpRequest from an already parsed value (the `req` member of send_http's arguments).
Result<HttpRequest> http_request_from_value(const nlohmann::json& value);

// IPC road: compact JSON text with the twelve members in field order.
std::string write_http_response(const HttpResponse& response);

// Agent road: a JSON value whose members sort by name (nlohmann::json keeps objects sorted).
nlohmann::json write_http_response_value(const HttpResponse& response);

}  // namespace velmora
