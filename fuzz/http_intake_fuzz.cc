// What a client sends to the backend's HTTP layer, on a real connection: the input is
// written to the server on loopback, the sending side is closed, and everything the server
// writes back is read until it closes. The server must close within its deadlines and
// write nothing that is not an HTTP/1.x reply; the application behind it, which echoes
// what it was given, must never see a request whose framing the layer should have refused
// or a body over the limit it asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "httpd/framing.h"
#include "httpd/server.h"

namespace {

using namespace velmora::backend::httpd;

constexpr std::size_t kBodyLimit = 1024;

class Echo final : public Application {
 public:
  std::size_t body_limit(const RequestHead&) const override { return kBodyLimit; }

  Response respond(const Request& request) override {
    if (!check_framing(request).ok() || request.body.size() > kBodyLimit) std::abort();
    Response response;
    response.body = request.method + " " + request.path + "?" + request.query + "\n" + request.body;
    return response;
  }

  Response refusal(Refusal why, const RequestHead*) const override {
    Response response;
    response.status = why == Refusal::UnknownCoding ? 501 : 400;
    response.close = true;
    return response;
  }
};

struct Intake {
  EventLoops loops{2, 2};
  Echo echo;
  Server server{loops, echo, short_limits()};
  std::uint16_t port = 0;

  Intake() {
    auto bound = server.listen("127.0.0.1", 0);
    if (!bound) std::abort();
    port = *bound;
    loops.start();
  }

  static Limits short_limits() {
    Limits limits;
    limits.idle_timeout = std::chrono::milliseconds(500);
    limits.head_deadline = std::chrono::milliseconds(500);
    limits.body_deadline = std::chrono::milliseconds(500);
    limits.write_deadline = std::chrono::milliseconds(500);
    limits.linger = std::chrono::milliseconds(100);
    limits.action_slots = 2;
    return limits;
  }
};

// Everything the server writes back to `input` until it closes; aborts when it does not
// close within a few seconds.
std::string exchange(std::uint16_t port, std::string_view input) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) std::abort();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  while (!input.empty()) {
    const ssize_t sent = ::send(fd, input.data(), input.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;  // the server closed first, having refused the request
    input.remove_prefix(static_cast<std::size_t>(sent));
  }
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char block[16384];
  for (;;) {
    const ssize_t got = ::recv(fd, block, sizeof block, 0);
    if (got > 0) {
      reply.append(block, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) std::abort();  // never closed
    break;                                                                   // closed, or reset after a refusal
  }
  ::close(fd);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Intake intake;
  const std::string reply = exchange(intake.port, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply.empty() && !reply.starts_with("HTTP/1.")) std::abort();
  return 0;
}
