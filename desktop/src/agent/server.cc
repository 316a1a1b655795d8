#include "agent/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <new>
#include <optional>
#include <vector>

#include "agent/body_reader.h"
#include "base/os_error.h"
#include "limits/limits.h"

namespace velmora::agent {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kVersionText = "This server only supports HTTP versions 1.0 and 1.1";
// After running out of descriptors the listener is left alone for this long instead of spinning.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// One read from a connection, and how many of them a body takes in one turn.
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kBodyBlocksPerTurn = 16;

// A request whose body the accept thread is reading.
struct BodyRead {
  RequestHead head;
  HeadCheck check;
  BodyReader reader;
  Clock::time_point whole_by;  // the body's own deadline
  Clock::time_point step_by;   // when the next step of bytes is due
  std::size_t step_from = 0;   // the body's size when the current step began
};

// A connection the accept thread holds: waiting for a request, reading its head or body, or
// draining before it closes.
struct Waiting {
  enum class Phase { Idle, Head, Body, Lingering };
  Socket socket;
  Phase phase = Phase::Idle;
  RequestReader reader;
  std::optional<BodyRead> body;
  Clock::time_point deadline;
};

bool transient_accept_error(int error) {
  return error == EINTR || error == EAGAIN || error == ECONNABORTED || error == EPROTO || error == EPERM;
}

bool out_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

}  // namespace

struct Server::State {
  Socket listener;
  std::uint16_t port = 0;
  ServerLimits limits;
  BodyScreen takes_body;
  std::shared_ptr<Handback> handback;
  std::list<Waiting> waiting;
  std::deque<IncomingRequest> ready;
  std::size_t held = 0;  // bytes of the bodies being read
  Clock::time_point accept_resume{};
  std::array<char, kReadBlock> buffer;

  ~State() { handback->close(); }

  void start_waiting(Socket socket, std::string pending) {
    waiting.push_back(Waiting{std::move(socket)});
    auto it = std::prev(waiting.end());
    it->deadline = Clock::now() + limits.idle;
    if (!pending.empty()) advance(it, pending);
  }

  void linger(std::list<Waiting>::iterator it) {
    ::shutdown(it->socket.fd(), SHUT_WR);
    it->phase = Waiting::Phase::Lingering;
    it->deadline = Clock::now() + std::chrono::milliseconds(kAgentLingerMs);
  }

  // Writes one of the server's own replies; a reply that cannot go out at once ends the connection.
  bool reply_now(std::list<Waiting>::iterator it, const Reply& reply, const ReplyContext& context) {
    const std::string bytes = encode_reply(reply, context, imf_fixdate(std::chrono::system_clock::now()));
    return it->socket.send_now(bytes) == SendResult::Sent;
  }

  void hand_out(std::list<Waiting>::iterator it, RequestHead head, HeadCheck check, RequestBody body,
                std::string_view rest) {
    ready.emplace_back(std::move(it->socket), std::move(head), check, std::move(body), std::string(rest), handback);
    waiting.erase(it);
  }

  // A complete, accepted head: hands the request out, or first reads its body.
  void begin_request(std::list<Waiting>::iterator it, RequestHead head, HeadCheck check, std::string_view rest) {
    if (check.framing.kind == BodyFraming::Kind::None) {
      hand_out(it, std::move(head), check, RequestBody{BodyStatus::Read, {}, true}, rest);
      return;
    }
    if (takes_body && !takes_body(head)) {
      hand_out(it, std::move(head), check, RequestBody{}, rest);
      return;
    }
    if (check.expects_continue) {
      // A failure to write the interim reply shows up as a body that never comes, if at all.
      reply_now(it, empty_reply(100), reply_context(head));
    }
    std::optional<BodyReader> reader;
    try {
      reader.emplace(check.framing, limits.body_cap);
    } catch (const std::bad_alloc&) {
      hand_out(it, std::move(head), check, RequestBody{BodyStatus::NoRoom, {}, false}, rest);
      return;
    }
    const auto now = Clock::now();
    it->phase = Waiting::Phase::Body;
    it->body.emplace(BodyRead{std::move(head), check, std::move(*reader), now + limits.body, now + limits.body_step});
    feed_body(it, rest);
  }

  // Feeds bytes of a body; false once the request has been handed out (`it` is then gone).
  bool feed_body(std::list<Waiting>::iterator it, std::string_view bytes) {
    BodyRead& body = *it->body;
    const std::size_t before = body.reader.size();
    const std::size_t used = body.reader.feed(bytes);
    held += body.reader.size() - before;
    switch (body.reader.state()) {
      case BodyReader::State::Done:
        finish_body(it, BodyStatus::Read, bytes.substr(used));
        return false;
      case BodyReader::State::Malformed:
        finish_body(it, BodyStatus::Failed, {});
        return false;
      case BodyReader::State::Reading:
        break;
    }
    if (held > limits.bodies_held) {
      finish_body(it, BodyStatus::NoRoom, {});
      return false;
    }
    const auto now = Clock::now();
    if (body.reader.size() - body.step_from >= limits.body_step_bytes) {
      body.step_from = body.reader.size();
      body.step_by = now + limits.body_step;
    }
    it->deadline = std::min(body.whole_by, body.step_by);
    return true;
  }

  // Every way out of reading a body ends here, so the budget is given back exactly once.
  void finish_body(std::list<Waiting>::iterator it, BodyStatus status, std::string_view rest) {
    BodyRead& body = *it->body;
    held -= body.reader.size();
    RequestBody given{status, {}, false};
    if (status == BodyStatus::Read) {
      given.consumed = body.reader.whole();
      given.bytes = body.reader.take_body();
    }
    hand_out(it, std::move(body.head), body.check, std::move(given), rest);
  }

  // Feeds bytes that arrived on a connection; may hand out requests or answer itself.
  void advance(std::list<Waiting>::iterator it, std::string_view bytes) {
    while (!bytes.empty()) {
      if (it->phase == Waiting::Phase::Body) {
        feed_body(it, bytes);
        return;
      }
      if (it->phase == Waiting::Phase::Idle) {
        it->phase = Waiting::Phase::Head;
        it->deadline = Clock::now() + limits.head;
      }
      bytes.remove_prefix(it->reader.feed(bytes));
      switch (it->reader.state()) {
        case RequestReader::State::Reading:
          return;
        case RequestReader::State::Malformed:
          if (reply_now(it, empty_reply(400), reply_context(it->reader.head()))) {
            linger(it);
          } else {
            waiting.erase(it);
          }
          return;
        case RequestReader::State::Complete:
          break;
      }
      RequestHead head = it->reader.take_head();
      const HeadCheck check = check_head(head);
      const ReplyContext context = reply_context(head);
      switch (check.verdict) {
        case HeadVerdict::Accept:
          begin_request(it, std::move(head), check, bytes);
          return;
        case HeadVerdict::BadRequest:
        case HeadVerdict::ExpectationFailed: {
          const std::uint16_t status = check.verdict == HeadVerdict::BadRequest ? 400 : 417;
          if (reply_now(it, empty_reply(status), context)) {
            linger(it);
          } else {
            waiting.erase(it);
          }
          return;
        }
        case HeadVerdict::VersionNotSupported: {
          Reply reply = text_reply(std::string(kVersionText));
          reply.status = 505;
          if (!reply_now(it, reply, context)) {
            waiting.erase(it);
            return;
          }
          // The next request can be found only when this one carried no body.
          if (check.framing.kind != BodyFraming::Kind::None || !check.keep_alive) {
            linger(it);
            return;
          }
          it->reader = RequestReader();
          it->phase = Waiting::Phase::Idle;
          it->deadline = Clock::now() + limits.idle;
          break;
        }
      }
    }
  }

  // A connection that ended, failed or ran out of time: a body being read is given up, so the
  // handler still answers its request; anything else is just closed.
  void drop(std::list<Waiting>::iterator it) {
    if (it->phase == Waiting::Phase::Body) {
      finish_body(it, BodyStatus::Failed, {});
    } else {
      waiting.erase(it);
    }
  }

  // Reads what arrived on a connection. A body takes several blocks in a turn, so a large one
  // does not cost a poll per block, yet a fast peer keeps the others waiting for one turn only.
  void on_readable(std::list<Waiting>::iterator it) {
    for (std::size_t turn = 0; turn < kBodyBlocksPerTurn; ++turn) {
      const ssize_t got = ::recv(it->socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
      if (got <= 0) {
        drop(it);
        return;
      }
      const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
      switch (it->phase) {
        case Waiting::Phase::Lingering:
          return;
        case Waiting::Phase::Body:
          if (!feed_body(it, bytes)) return;
          break;
        case Waiting::Phase::Idle:
        case Waiting::Phase::Head:
          advance(it, bytes);
          return;
      }
    }
  }

  // The connection silent the longest, which gives way to a newcomer at the cap; end() if none.
  std::list<Waiting>::iterator longest_silent() {
    auto silent = waiting.end();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (it->phase == Waiting::Phase::Idle && (silent == waiting.end() || it->deadline < silent->deadline)) {
        silent = it;
      }
    }
    return silent;
  }

  // At the cap with every connection busy, newcomers wait in the listen queue.
  bool full() { return waiting.size() >= limits.connections && longest_silent() == waiting.end(); }

  // Accepts one connection; false when accepting has failed for good.
  bool accept_one() {
    if (full()) return true;
    if (waiting.size() >= limits.connections) waiting.erase(longest_silent());
    const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (out_of_resources(errno)) {
        accept_resume = Clock::now() + kAcceptBackoff;
        return true;
      }
      return transient_accept_error(errno);
    }
    // Replies go out in one write each; without this a reply after an interim 100 would wait
    // for the peer's delayed acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    start_waiting(Socket(fd), {});
    return true;
  }

  void expire(Clock::time_point now) {
    for (auto it = waiting.begin(); it != waiting.end();) {
      const auto next = std::next(it);
      if (it->deadline <= now) drop(it);
      it = next;
    }
  }

  int poll_timeout(Clock::time_point now) const {
    Clock::time_point next = Clock::time_point::max();
    for (const Waiting& w : waiting) next = std::min(next, w.deadline);
    if (accept_resume > now) next = std::min(next, accept_resume);
    if (next == Clock::time_point::max()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60 * 1000));
  }
};

Server::Server(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Server::Server(Server&&) noexcept = default;
Server& Server::operator=(Server&&) noexcept = default;
Server::~Server() = default;

std::uint16_t Server::port() const { return m_state->port; }

Result<Server> Server::listen(const std::string& host, std::uint16_t port, ServerLimits limits, BodyScreen takes_body) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    return Error{"invalid IPv4 address syntax: " + host};
  }
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return Error{os_error_text(errno)};
  // On Linux this only lets a restarted program bind while connections of the previous one
  // linger in TIME_WAIT; a port held by a listening socket stays refused. Never SO_REUSEPORT.
  const int one = 1;
  if (::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd(), SOMAXCONN) != 0) {
    return Error{os_error_text(errno)};
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return Error{os_error_text(errno)};
  }
  auto handback = Handback::create();
  if (!handback) return Error{handback.error()};
  auto state = std::make_unique<State>();
  state->listener = std::move(listener);
  state->port = ntohs(bound.sin_port);
  state->limits = limits;
  state->takes_body = std::move(takes_body);
  state->handback = std::move(handback.value());
  return Server(std::move(state));
}

Result<IncomingRequest> Server::receive() {
  State& s = *m_state;
  std::vector<pollfd> fds;
  std::vector<std::list<Waiting>::iterator> owners;
  for (;;) {
    for (ReturnedConnection& returned : s.handback->take()) {
      if (returned.closing) {
        s.waiting.push_back(Waiting{std::move(returned.socket)});
        s.linger(std::prev(s.waiting.end()));
      } else {
        s.start_waiting(std::move(returned.socket), std::move(returned.pending));
      }
    }
    // A body given up on its deadline is handed out like one that arrived.
    s.expire(Clock::now());
    if (!s.ready.empty()) {
      IncomingRequest request = std::move(s.ready.front());
      s.ready.pop_front();
      return request;
    }
    const auto now = Clock::now();
    fds.clear();
    owners.clear();
    fds.push_back(pollfd{s.handback->wake_fd(), POLLIN, 0});
    const bool accepting = s.accept_resume <= now && !s.full();
    fds.push_back(pollfd{accepting ? s.listener.fd() : -1, POLLIN, 0});
    for (auto it = s.waiting.begin(); it != s.waiting.end(); ++it) {
      fds.push_back(pollfd{it->socket.fd(), POLLIN, 0});
      owners.push_back(it);
    }
    const int ready = ::poll(fds.data(), fds.size(), s.poll_timeout(now));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    for (std::size_t i = 0; i < owners.size(); ++i) {
      if (fds[i + 2].revents != 0) s.on_readable(owners[i]);
    }
    if (fds[1].revents & (POLLERR | POLLNVAL)) return Error{"the listening socket failed"};
    if ((fds[1].revents & POLLIN) && !s.accept_one()) return Error{os_error_text(errno)};
  }
}

}  // namespace velmora::agent
