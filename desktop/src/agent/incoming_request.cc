/*
 * Carries one request and its connection from hand-out to release. respond encodes the reply in
 * the form reply_context derives from the head and notes a failed send; the destructor supplies a
 * missing reply, then uses that note to decide whether the connection can serve again.
 */
#include "agent/incoming_request.h"

#include <chrono>

namespace velmora::agent {

ReplyContext reply_context(const RequestHead& head) {
  ReplyContext context;
  // A higher version keeps the default: a 2.0 request is answered as 1.1, a 1.0 one as 1.0.
  if (head.major < 1 || (head.major == 1 && head.minor <= 1)) {
    context.major = head.major;
    context.minor = head.minor;
  }
  context.head_request = head.method == "HEAD";
  if (const Header* te = find_header(head.headers, "TE")) context.te = te->value;
  return context;
}

IncomingRequest::IncomingRequest(Socket socket, RequestHead head, HeadCheck check, RequestBody body,
                                 std::string pending, std::shared_ptr<Handback> handback)
    : m_socket(std::move(socket)),
      m_head(std::move(head)),
      m_check(check),
      m_body(std::move(body)),
      m_pending(std::move(pending)),
      m_handback(std::move(handback)) {}

IncomingRequest::~IncomingRequest() {
  if (!m_socket.valid()) return;  // moved from
  try {
    if (!m_answered) respond(empty_reply(500));
    const bool reusable = m_connection_ok && m_check.keep_alive && m_body.consumed;
    // If the handback does not take the socket, it is still this object's to close.
    if (!m_handback->give_back(m_socket, std::move(m_pending), !reusable)) m_socket.close_gracefully();
  } catch (...) {
    // Releasing must never throw; the socket closes with this object.
  }
}

SendResult IncomingRequest::respond(const Reply& reply) {
  if (m_answered || !m_socket.valid()) return SendResult::Failed;
  // Set before encoding and sending, so a failed attempt is not followed by the destructor's 500.
  m_answered = true;
  const std::string bytes = encode_reply(reply, reply_context(m_head), imf_fixdate(std::chrono::system_clock::now()));
  const SendResult result = m_without_waiting ? m_socket.send_now(bytes) : m_socket.send_all(bytes);
  if (result != SendResult::Sent) m_connection_ok = false;
  return result;
}

}  // namespace velmora::agent
