// What the outbound tests' loopback servers answer with, and the setting that lets the
// client reach them.
#pragma once

#include <string>
#include <string_view>

#include "outbound/target_policy.h"
#include "support/loopback_servers.h"

namespace velmora::backend::outbound {

// The tests' loopback setting (--allow-loopback-targets).
inline TargetPolicy loopback_allowed() {
  TargetPolicy p;
  p.allow_loopback = true;
  return p;
}

// A whole HTTP/1.1 answer; `headers` are CRLF-terminated lines.
inline std::string reply(std::string_view status, std::string_view headers, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The request target of a received request ("/path?query").
inline std::string target_of(const velmora::testing::WireRequest& req) {
  const std::string line = req.request_line();
  return line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
}

}  // namespace velmora::backend::outbound
