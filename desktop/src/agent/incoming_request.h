// IncomingRequest: one received request with the means to answer it on its own connection.
//
// Move-only; owned by exactly one thread at a time. It is answered once: respond() writes the
// reply, and a request released without a reply is answered with an empty 500. On release the connection goes back to
// the server: for its next request when the body was read to its end and the request allows it, otherwise to be closed
// gracefully, so unread body bytes are never taken for a next request.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "agent/chunked_decoder.h"
#include "agent/handback.h"
#include "agent/head_check.h"
#include "agent/reply_writer.h"
#include "agent/request_reader.h"
#include "agent/socket.h"
#include "base/result.h"

namespace velmora::agent {

// The reply form for `head`, its version clamped to 1.1 (for the server's own replies).
ReplyContext reply_context(const RequestHead& head);

class IncomingRequest {
 public:
  IncomingRequest(Socket socket, RequestHead head, HeadCheck check, std::string pending,
                  std::shared_ptr<Handback> handback);
  IncomingRequest(IncomingRequest&& other) noexcept = default;
  IncomingRequest& operator=(IncomingRequest&&) = delete;
  ~IncomingRequest();

  const std::string& method() const { return m_head.method; }
  const std::string& target() const { return m_head.target; }
  const std::vector<Header>& headers() const { return m_head.headers; }

  // Reads the body until it ends or `cap` bytes have been read; sends the interim 100 first
  // when the request expects it. Fails when the body cannot be read (peer gone, time-out,
  // broken chunked coding). Called at most once.
  Result<std::string> read_body(std::size_t cap);
  // Writes the reply; only the first call writes.
  SendResult respond(const Reply& reply);
  // From now on respond() never waits, for the accepting thread: a reply that does not fit
  // into the connection's buffer at once is cut there and the connection closed.
  void answer_without_waiting() { m_without_waiting = true; }

 private:
  Result<std::string> read_length_body(std::size_t cap);
  Result<std::string> read_chunked_body(std::size_t cap);

  Socket m_socket;
  RequestHead m_head;
  HeadCheck m_check;
  std::string m_pending;
  std::shared_ptr<Handback> m_handback;
  ChunkedDecoder m_decoder;
  bool m_body_started = false;
  bool m_body_done = false;
  bool m_answered = false;
  bool m_connection_ok = true;
  bool m_without_waiting = false;
};

}  // namespace velmora::agent
