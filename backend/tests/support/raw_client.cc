#include "support/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace velmora::backend::testing {

namespace {

std::string lower(std::string text) {
  // std::tolower is undefined for negative values, hence the unsigned char cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

sockaddr_in loopback(const std::string& address, std::uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &out.sin_addr) != 1) throw std::runtime_error("bad address " + address);
  return out;
}

}  // namespace

RawClient::RawClient(std::uint16_t port, const std::string& source) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
  if (m_fd < 0) throw std::runtime_error("no socket");
  // Port 0 lets the system pick the local port; only the address is fixed.
  auto from = loopback(source, 0);
  auto to = loopback("127.0.0.1", port);
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(m_fd);
    throw std::runtime_error("could not connect from " + source);
  }
}

RawClient::~RawClient() {
  // Shutting the socket down makes a blocked send fail, so join() can return; the descriptor is
  // closed only once the thread has stopped using it.
  if (m_writer.joinable()) {
    ::shutdown(m_fd, SHUT_RDWR);
    m_writer.join();
  }
  ::close(m_fd);
}

bool RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process.
    auto sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void RawClient::send_in_background(std::string bytes) {
  // Assigning over a thread that is still joinable terminates the program, so read_reply() must
  // complete between two calls.
  m_writer = std::thread([this, bytes = std::move(bytes)] { send(bytes); });
}

void RawClient::trickle(std::string_view bytes, std::chrono::milliseconds gap) {
  for (char c : bytes) {
    if (!send(std::string_view(&c, 1))) return;
    pollfd ready{m_fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(gap.count())) != 0) return;  // the server spoke
  }
}

// The timeout bounds one wait, so a reply arriving in pieces may take longer in total.
bool RawClient::fill(std::chrono::milliseconds timeout) {
  pollfd ready{m_fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return false;
  char chunk[16 * 1024];
  auto got = ::recv(m_fd, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  m_buffer.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool RawClient::read_continue(std::chrono::milliseconds timeout) {
  std::size_t end;
  while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(timeout)) return false;
  }
  // Any other head stays buffered for read_reply().
  if (m_buffer.compare(0, 12, "HTTP/1.1 100") != 0) return false;
  m_buffer.erase(0, end + 4);
  return true;
}

RawReply RawClient::read_reply(std::chrono::milliseconds timeout) {
  RawReply reply;
  for (;;) {
    std::size_t end;
    while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(timeout)) return reply;
    }
    std::string head = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 4);
    // In "HTTP/1.1 200 OK" the three characters from offset 9 are "200".
    int status = std::stoi(head.substr(9, 3));
    if (status == 100) {
      reply.after_continue = true;
      continue;
    }
    std::size_t line = head.find("\r\n");
    while (line != std::string::npos) {
      std::size_t next = head.find("\r\n", line + 2);
      // With "HTTP/1.1 200 OK" then "Content-Length: 5", line is 15 and next 34, giving 17
      // characters from offset 17.
      std::string field = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
      auto colon = field.find(':');
      if (colon != std::string::npos) {
        auto value = field.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        reply.headers[lower(field.substr(0, colon))] = value;
      }
      line = next;
    }
    // Without Content-Length the body is taken as empty.
    std::size_t length = reply.headers.count("content-length") ? std::stoul(reply.headers["content-length"]) : 0;
    while (m_buffer.size() < length) {
      if (!fill(timeout)) return RawReply{};
    }
    reply.status = status;
    reply.body = m_buffer.substr(0, length);
    m_buffer.erase(0, length);
    reply.json = nlohmann::json::parse(reply.body, nullptr, false);
    if (reply.json.is_discarded()) reply.json = nullptr;
    if (m_writer.joinable()) m_writer.join();
    return reply;
  }
}

bool RawClient::closed_by_server(std::chrono::milliseconds timeout) {
  pollfd ready{m_fd, POLLIN, 0};
  while (::poll(&ready, 1, static_cast<int>(timeout.count())) == 1) {
    char chunk[4096];
    auto got = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0) return true;
  }
  return false;
}

}  // namespace velmora::backend::testing
