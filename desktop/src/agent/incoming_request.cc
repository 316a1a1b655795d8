#include "agent/incoming_request.h"

#include <algorithm>
#include <chrono>

namespace velmora::agent {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

std::string now_date() { return imf_fixdate(std::chrono::system_clock::now()); }

Error body_unreadable() { return Error{"The request body could not be read."}; }

}  // namespace

ReplyContext reply_context(const RequestHead& head) {
  ReplyContext context;
  if (head.major < 1 || (head.major == 1 && head.minor <= 1)) {
    context.major = head.major;
    context.minor = head.minor;
  }
  context.head_request = head.method == "HEAD";
  if (const Header* te = find_header(head.headers, "TE")) context.te = te->value;
  return context;
}

IncomingRequest::IncomingRequest(Socket socket, RequestHead head, HeadCheck check, std::string pending,
                                 std::shared_ptr<Handback> handback)
    : m_socket(std::move(socket)),
      m_head(std::move(head)),
      m_check(check),
      m_pending(std::move(pending)),
      m_handback(std::move(handback)),
      m_body_done(m_check.framing.kind == BodyFraming::Kind::None) {}

IncomingRequest::~IncomingRequest() {
  if (!m_socket.valid()) return;  // moved from
  try {
    if (!m_answered) respond(empty_reply(500));
    const bool reusable = m_connection_ok && m_check.keep_alive && m_body_done;
    if (!m_handback->give_back(m_socket, std::move(m_pending), !reusable)) m_socket.close_gracefully();
  } catch (...) {
    // Releasing must never throw; the socket closes with this object.
  }
}

Result<std::string> IncomingRequest::read_body(std::size_t cap) {
  if (m_body_started) return body_unreadable();
  m_body_started = true;
  if (m_check.expects_continue && !m_body_done) {
    // A failure to write the interim reply shows up as a failed body read, if at all.
    m_socket.send_all(encode_reply(empty_reply(100), reply_context(m_head), now_date()));
  }
  switch (m_check.framing.kind) {
    case BodyFraming::Kind::None:
      return std::string();
    case BodyFraming::Kind::Length:
      return read_length_body(cap);
    case BodyFraming::Kind::Chunked:
      return read_chunked_body(cap);
  }
  return body_unreadable();
}

Result<std::string> IncomingRequest::read_length_body(std::size_t cap) {
  const std::uint64_t length = m_check.framing.length;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, cap));
  std::string body;
  body.reserve(want);
  const std::size_t from_pending = std::min(want, m_pending.size());
  body.append(m_pending, 0, from_pending);
  m_pending.erase(0, from_pending);
  while (body.size() < want) {
    const std::size_t at = body.size();
    body.resize(at + std::min(kReadBlock, want - at));
    const ssize_t got = m_socket.receive_some(body.data() + at, body.size() - at);
    if (got <= 0) {
      m_connection_ok = false;
      return body_unreadable();
    }
    body.resize(at + static_cast<std::size_t>(got));
  }
  m_body_done = want == length;
  return body;
}

Result<std::string> IncomingRequest::read_chunked_body(std::size_t cap) {
  std::string body;
  const std::size_t used = m_decoder.feed(m_pending, body);
  m_pending.erase(0, used);
  std::string block(kReadBlock, '\0');
  while (m_decoder.state() == ChunkedDecoder::State::Reading && body.size() < cap) {
    const ssize_t got = m_socket.receive_some(block.data(), block.size());
    if (got <= 0) {
      m_connection_ok = false;
      return body_unreadable();
    }
    const std::string_view arrived(block.data(), static_cast<std::size_t>(got));
    const std::size_t fed = m_decoder.feed(arrived, body);
    m_pending.assign(arrived.substr(fed));
  }
  if (m_decoder.state() == ChunkedDecoder::State::Malformed) {
    m_connection_ok = false;
    return body_unreadable();
  }
  m_body_done = m_decoder.state() == ChunkedDecoder::State::Done;
  if (body.size() > cap) body.resize(cap);
  return body;
}

SendResult IncomingRequest::respond(const Reply& reply) {
  if (m_answered || !m_socket.valid()) return SendResult::Failed;
  m_answered = true;
  const std::string bytes = encode_reply(reply, reply_context(m_head), now_date());
  const SendResult result = m_without_waiting ? m_socket.send_now(bytes) : m_socket.send_all(bytes);
  if (result != SendResult::Sent) m_connection_ok = false;
  return result;
}

}  // namespace velmora::agent
