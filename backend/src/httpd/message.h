// The requests the HTTP layer hands to the application, and the replies it takes
// back: plain values, so nothing above this layer sees the wire library.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::backend::httpd {

// The head of a request, as far as the application needs it before the body is read.
struct RequestHead {
  std::string method;                                        // as sent, e.g. "POST"
  std::string path;                                          // the target up to "?"
  std::string query;                                         // after "?", without it; empty when there is none
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
  std::string client_address;
  unsigned version = 11;  // 11 for HTTP/1.1, 10 for HTTP/1.0

  // The first value of a header (name in lower case), or "" when it is absent.
  std::string_view header(std::string_view lower_name) const;
};

struct Request : RequestHead {
  std::string body;
};

struct Response;
// Builds a reply, or its next step; runs in an action slot.
using ReplyStep = std::function<Response()>;
// Hands the server the step that goes on with a reply; called once, from any thread.
using Resume = std::function<void(ReplyStep)>;

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The connection ends after this reply (the server also ends it on its own rules).
  bool close = false;
  // Bytes kept elsewhere (a kept list), sent after `body` as they are, never copied into
  // the reply, and then `tail`.
  std::shared_ptr<const std::string> shared;
  std::string tail;
  // Set when the reply must wait for something outside this server (another host, a
  // queue for scarce work), and the other fields are unused: the server lets the
  // action slot go, keeps the request, and calls `later` with a Resume; whoever ends
  // the wait hands it the next step, which then runs in an action slot like a request
  // of its own. A Resume dropped uncalled ends the connection without a reply.
  std::function<void(Resume)> later;

  void set(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

// Why the layer refused a request before the application saw it; the application
// words the reply (refusal() in server.h).
enum class Refusal {
  Malformed,       // 400: not HTTP, a bad chunk, a bad header line
  UnclearLength,   // 400: two Content-Length fields, or one beside Transfer-Encoding
  CodingInHttp10,  // 400: Transfer-Encoding in an HTTP/1.0 request
  UnknownCoding,   // 501: a transfer coding other than chunked
  TargetTooLong,   // 414: the request line alone is over the head cap
  HeadTooLarge,    // 431: the head is over its cap
  Timeout,         // 408: the head or the body missed its deadline
  BodyTooLarge,    // 413: over the request's body limit, whatever the framing
  AddressFull,     // 503: too many connections from this address
  ServerFull,      // 503: too many connections in all
  Failed,          // 500: the application threw instead of answering
};

}  // namespace velmora::backend::httpd
