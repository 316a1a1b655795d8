// The request and response records of a send, shared by both programs' senders: the
// desktop reads them from the IPC boundary and the local agent (http/record_json.h), the
// backend builds them for its outbound client. Plain data; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

}  // namespace velmora
