// The request and response records that cross the IPC boundary and the local agent.
//
// Two reading roads accept the same documents with the same defaults and messages:
// http_request_from_value (a parsed value: the IPC road) and read_http_request
// (JSON text: the agent road, with positions and duplicate fields refused).
// Unknown members are skipped, every record may also be written as an array of its field
// values in field order, and nesting deeper than kMaxJsonDepth is refused. The rules are
// written once in request_reading.h; json_text_reader.h and json_tree_source.h feed them.
// The readers are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velmora {

struct Pair {
  std::string key;
  std::string value;
};

struct Part {
  std::string key;
  std::optional<std::string> value;
  std::optional<std::string> file_name;
  std::optional<std::string> data_base64;
  std::optional<std::string> content_type;
};

struct BodyNone {};
struct BodyText {
  std::string content;
};
struct BodyForm {
  std::vector<Pair> fields;
};
struct BodyMultipart {
  std::vector<Part> parts;
};
struct BodyBinary {
  std::string data_base64;
};
using Body = std::variant<BodyNone, BodyText, BodyForm, BodyMultipart, BodyBinary>;

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<Pair> headers;
  Body body;
  std::uint64_t timeout_ms = 30000;
  std::uint64_t max_redirects = 5;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string status_text;
  std::vector<Pair> headers;
  std::optional<std::string> content_type;
  bool is_text = false;
  std::optional<std::string> body;
  std::optional<std::string> body_base64;
  std::uint64_t size = 0;
  bool truncated = false;
  unsigned __int128 time_ms = 0;
  std::string final_url;
  std::optional<std::string> remote_ip;
};

// Agent road: one HttpRequest from JSON text; errors end in " at line L column C".
Result<HttpRequest> read_http_request(std::string_view text);

// IPC road: one HttpRequest from an already parsed value (the `req` member of send_http's arguments).
Result<HttpRequest> http_request_from_value(const nlohmann::json& value);

// IPC road: compact JSON text with the twelve members in field order.
std::string write_http_response(const HttpResponse& response);

// Agent road: a JSON value whose members sort by name (nlohmann::json keeps objects sorted).
nlohmann::json write_http_response_value(const HttpResponse& response);

}  // namespace velmora
