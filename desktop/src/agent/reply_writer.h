// The wire form of every reply on the agent's port: status line, the "Server" and "Date"
// headers the server adds, framing by length or chunked, and which replies carry no body.
//
// Pure functions: encode_reply turns a Reply and what it answers into the exact bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/header.h"

namespace velmora::agent {

// The product token in the "Server" header of every reply.
extern const std::string_view kServerToken;

// Bodies this long or longer go out chunked to an HTTP/1.1 client that states no preference.
inline constexpr std::size_t kChunkedThreshold = 32768;
// Largest chunk of a chunked body.
inline constexpr std::size_t kMaxChunk = 8192;

struct Reply {
  std::uint16_t status = 200;
  std::vector<Header> headers;
  std::string body;
};

// What of the request decides the reply's form.
struct ReplyContext {
  int major = 1;
  int minor = 1;
  bool head_request = false;
  std::optional<std::string> te;  // the first "TE" header's value
};

enum class Framing { Length, Chunked };

// An empty reply with `status`: no headers, no body.
Reply empty_reply(std::uint16_t status);
// A 200 reply carrying `text` as "text/plain; charset=UTF-8".
Reply text_reply(std::string text);
// Appends `header`, except that a "Content-Type" replaces the value of one already present.
void add_header(Reply& reply, Header header);

// RFC 9110 §5.6.7: IMF-fixdate, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string imf_fixdate(std::chrono::system_clock::time_point when);
Framing choose_framing(const ReplyContext& context, std::uint16_t status, std::size_t body_size);
// The whole reply as it goes on the wire; `date` is the "Date" value used when the reply has none.
std::string encode_reply(const Reply& reply, const ReplyContext& context, std::string_view date);

}  // namespace velmora::agent
