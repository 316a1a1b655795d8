#include "agent/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <vector>

#include "base/limits.h"
#include "base/os_error.h"

namespace velmora::agent {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kVersionText = "This server only supports HTTP versions 1.0 and 1.1";
// After running out of descriptors the listener is left alone for this long instead of spinning.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

// A connection the accept thread is reading a head from, or draining before it closes.
struct Waiting {
  Socket socket;
  RequestReader reader;
  Clock::time_point deadline;
  bool lingering = false;
};

bool transient_accept_error(int error) {
  return error == EINTR || error == EAGAIN || error == ECONNABORTED || error == EPROTO || error == EPERM;
}

bool out_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

}  // namespace

struct Server::State {
  Socket listener;
  std::uint16_t port = 0;
  std::shared_ptr<Handback> handback;
  std::list<Waiting> waiting;
  std::deque<IncomingRequest> ready;
  Clock::time_point accept_resume{};

  ~State() { handback->close(); }

  void start_waiting(Socket socket, std::string pending) {
    waiting.push_back(Waiting{std::move(socket), RequestReader(), Clock::now() + idle_timeout()});
    auto it = std::prev(waiting.end());
    if (!pending.empty()) advance(it, pending);
  }

  static Clock::duration idle_timeout() { return std::chrono::milliseconds(kAgentIdleTimeoutMs); }

  void linger(std::list<Waiting>::iterator it) {
    ::shutdown(it->socket.fd(), SHUT_WR);
    it->lingering = true;
    it->deadline = Clock::now() + std::chrono::milliseconds(kAgentLingerMs);
  }

  // Writes one of the server's own replies; a reply that cannot go out at once ends the connection.
  bool reply_now(std::list<Waiting>::iterator it, const Reply& reply, const ReplyContext& context) {
    const std::string bytes = encode_reply(reply, context, imf_fixdate(std::chrono::system_clock::now()));
    return it->socket.send_now(bytes) == SendResult::Sent;
  }

  // Feeds bytes that arrived on a waiting connection; may hand out requests or answer itself.
  void advance(std::list<Waiting>::iterator it, std::string_view bytes) {
    it->deadline = Clock::now() + idle_timeout();
    while (!bytes.empty()) {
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
          ready.emplace_back(std::move(it->socket), std::move(head), check, std::string(bytes), handback);
          waiting.erase(it);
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
          break;
        }
      }
    }
  }

  // Reads what arrived on a waiting connection.
  void on_readable(std::list<Waiting>::iterator it) {
    char buffer[16384];
    const ssize_t got = ::recv(it->socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      waiting.erase(it);
      return;
    }
    if (it->lingering) return;
    advance(it, std::string_view(buffer, static_cast<std::size_t>(got)));
  }

  // Accepts one connection; false when accepting has failed for good.
  bool accept_one() {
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
      it = it->deadline <= now ? waiting.erase(it) : std::next(it);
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

Result<Server> Server::listen(const std::string& host, std::uint16_t port) {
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
        s.waiting.push_back(Waiting{std::move(returned.socket), RequestReader(), Clock::now()});
        s.linger(std::prev(s.waiting.end()));
      } else {
        s.start_waiting(std::move(returned.socket), std::move(returned.pending));
      }
    }
    if (!s.ready.empty()) {
      IncomingRequest request = std::move(s.ready.front());
      s.ready.pop_front();
      return request;
    }
    const auto now = Clock::now();
    s.expire(now);
    fds.clear();
    owners.clear();
    fds.push_back(pollfd{s.handback->wake_fd(), POLLIN, 0});
    const bool accepting = s.accept_resume <= now;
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
