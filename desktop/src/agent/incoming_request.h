// IncomingRequest: one received request, its body already read by the server, with the means
// to answer it on its own connection.
//
// Move-only; owned by exactly one thread at a time. It is answered once: respond() writes the
// reply, and a request released without a reply is answered with an empty 500. On release the
// connection goes back to the server: for its next request when the body was read to its end
// and the request allows it, otherwise to be closed gracefully, so unread body bytes are never
// taken for a next request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "agent/handback.h"
#include "agent/head_check.h"
#include "agent/reply_writer.h"
#include "agent/request_reader.h"
#include "agent/socket.h"

namespace velmora::agent {

// The reply form for `head`, its version clamped to 1.1 (for the server's own replies).
ReplyContext reply_context(const RequestHead& head);

enum class BodyStatus {
  Read,    // the body, or its first bytes up to the server's cap when it is longer
  Failed,  // not read: the peer went away or was too slow, the chunked coding was broken, or
           // the server left it unread for the handler to refuse
  NoRoom,  // not read: the bodies the server was reading already held its budget
};

// The body as the server read it before handing the request out.
struct RequestBody {
  BodyStatus status = BodyStatus::Failed;
  std::string bytes;
  bool consumed = false;  // every byte of it has left the connection, which may carry another request
};

class IncomingRequest {
 public:
  IncomingRequest(Socket socket, RequestHead head, HeadCheck check, RequestBody body, std::string pending,
                  std::shared_ptr<Handback> handback);
  IncomingRequest(IncomingRequest&& other) noexcept = default;
  IncomingRequest& operator=(IncomingRequest&&) = delete;
  ~IncomingRequest();

  const std::string& method() const { return m_head.method; }
  const std::string& target() const { return m_head.target; }
  const std::vector<Header>& headers() const { return m_head.headers; }

  BodyStatus body_status() const { return m_body.status; }
  const std::string& body() const { return m_body.bytes; }
  // Writes the reply; only the first call writes.
  SendResult respond(const Reply& reply);
  // From now on respond() never waits, for the accepting thread: a reply that does not fit
  // into the connection's buffer at once is cut there and the connection closed.
  void answer_without_waiting() { m_without_waiting = true; }

 private:
  Socket m_socket;
  RequestHead m_head;
  HeadCheck m_check;
  RequestBody m_body;
  std::string m_pending;
  std::shared_ptr<Handback> m_handback;
  bool m_answered = false;
  bool m_connection_ok = true;
  bool m_without_waiting = false;
};

}  // namespace velmora::agent
