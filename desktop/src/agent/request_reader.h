// RequestReader: reads one HTTP/1.1 request head (request line and header fields, RFC 9112
// §2-§5) from bytes as they arrive on a connection.
//
// feed() takes what has arrived and reports how many bytes it used; it never uses a byte past
// the empty line that ends the head, so the body and any pipelined request stay with the
// caller. A head larger than kMaxAgentRequestHead is malformed. One reader per request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/header.h"

namespace velmora::agent {

struct RequestHead {
  std::string method;
  std::string target;
  int major = 1;  // HTTP/1.1 until the request line says otherwise
  int minor = 1;
  std::vector<Header> headers;
};

class RequestReader {
 public:
  enum class State { Reading, Complete, Malformed };

  // Consumes bytes of the head; returns how many of `bytes` were used.
  std::size_t feed(std::string_view bytes);

  State state() const { return m_state; }
  // The head read so far; whole once state() is Complete.
  const RequestHead& head() const { return m_head; }
  RequestHead take_head() { return std::move(m_head); }

 private:
  void take_line(std::string_view line);
  bool read_request_line(std::string_view line);
  bool read_header_line(std::string_view line);

  State m_state = State::Reading;
  RequestHead m_head;
  std::string m_line;
  std::size_t m_total = 0;
  bool m_have_request_line = false;
};

}  // namespace velmora::agent
