// Frames that break the websocket rules, written byte by byte over a plain TCP socket.
#include "broadcast_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmora::backend::testing {
namespace {

// A TCP connection that has done the websocket upgrade and nothing else.
class RawSocket {
 public:
  explicit RawSocket(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (m_fd >= 0) ::close(m_fd);
      throw std::runtime_error("could not connect");
    }
    try {
      upgrade();
    } catch (...) {
      ::close(m_fd);
      throw;
    }
  }
  ~RawSocket() { ::close(m_fd); }

  void write(const std::string& bytes) {
    if (::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("short send");
    }
  }

  // Reads server frames (short, unmasked) until a close frame; returns its code.
  std::uint16_t close_code() {
    for (;;) {
      while (m_buffer.size() < 2) fill();
      const auto opcode = static_cast<unsigned char>(m_buffer[0]) & 0x0f;
      const std::size_t length = static_cast<unsigned char>(m_buffer[1]) & 0x7f;
      std::size_t header = 2;
      std::size_t size = length;
      if (length == 126) {
        while (m_buffer.size() < 4) fill();
        size = (static_cast<unsigned char>(m_buffer[2]) << 8) | static_cast<unsigned char>(m_buffer[3]);
        header = 4;
      }
      while (m_buffer.size() < header + size) fill();
      if (opcode == 0x8) {
        if (size < 2) throw std::runtime_error("close frame without a code");
        return static_cast<std::uint16_t>((static_cast<unsigned char>(m_buffer[header]) << 8) |
                                          static_cast<unsigned char>(m_buffer[header + 1]));
      }
      m_buffer.erase(0, header + size);
    }
  }

 private:
  void upgrade() {
    write("GET " + app_target() +
          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    while (m_buffer.find("\r\n\r\n") == std::string::npos) fill();
    if (!m_buffer.starts_with("HTTP/1.1 101")) throw std::runtime_error("no upgrade: " + m_buffer);
    m_buffer.erase(0, m_buffer.find("\r\n\r\n") + 4);
  }

  void fill() {
    pollfd ready{m_fd, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) throw std::runtime_error("timed out reading");
    char chunk[4096];
    const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0) throw std::runtime_error("connection ended without a close frame");
    m_buffer.append(chunk, static_cast<std::size_t>(got));
  }

  int m_fd;
  std::string m_buffer;
};

enum class Mask { ZeroKey, None };

// A short client frame: FIN, the opcode, and the payload, masked with a zero key
// (which leaves the bytes as they are) or not masked at all.
std::string frame(unsigned char opcode, const std::string& payload, Mask mask = Mask::ZeroKey) {
  std::string out;
  out.push_back(static_cast<char>(0x80 | opcode));
  out.push_back(static_cast<char>((mask == Mask::ZeroKey ? 0x80 : 0x00) | payload.size()));
  if (mask == Mask::ZeroKey) out.append(4, '\0');
  return out + payload;
}

class MalformedFrameTest : public BroadcastTest {};

TEST_F(MalformedFrameTest, BrokenFramesCloseOnlyTheirOwnConnection) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::uint16_t want_code;
  };
  const Case cases[] = {
      // RFC 6455 §8.1: text frames must be valid UTF-8.
      {"text frame with bad UTF-8", frame(0x1, "{\"event\":\"pusher:\xff\"}"), 1007},
      // RFC 6455 §5.1: every client frame is masked.
      {"unmasked frame", frame(0x1, R"({"event":"pusher:ping"})", Mask::None), 1002},
      // RFC 6455 §5.2: opcodes 3-7 are reserved.
      {"reserved opcode", frame(0x3, "x"), 1002},
  };
  Peer bystander = join();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawSocket raw(port());
    raw.write(c.bytes);
    EXPECT_EQ(raw.close_code(), c.want_code);
  }
  expect_nothing_else(bystander);
}

}  // namespace
}  // namespace velmora::backend::testing
