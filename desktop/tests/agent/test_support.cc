/*
 * Runs agents on free loopback ports and talks to them over plain sockets, so that tests see the
 * exact bytes of a reply. The start_test_agent overloads all end in the one that takes an
 * AgentServing. RawClient gathers received bytes in m_buffer through fill(); read_reply cuts one
 * reply off the front and leaves the rest for the next call, while read_to_end takes everything.
 * The free functions then work on the resulting text: normalise_dates makes it comparable, and
 * parse_reply splits it up and joins its chunks.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <regex>
#include <stdexcept>

#include "agent/routes.h"

namespace velmora::agent::testing {

std::uint16_t start_test_agent(AgentServing serving) {
  // start_agent records its outcome before it returns and keeps no hold on the record, so a
  // test agent's record lives here; the program's own cell is left to start_local_agent.
  StartRecord record;
  const std::uint16_t port = start_agent("127.0.0.1", 0, record, std::move(serving));
  // start_agent reports failure as port 0. Throwing here fails the test at its cause instead of at
  // a later connect.
  if (port == 0) throw std::runtime_error("the test agent did not start");
  return port;
}

std::uint16_t start_test_agent(RequestHandler handler) { return start_test_agent(AgentServing{std::move(handler)}); }

std::uint16_t start_test_agent() { return start_test_agent(program_serving()); }

RawClient::RawClient(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("could not connect to the test agent");
  }
  // After five silent seconds recv fails, which fill() reports just like a closed connection, so a
  // server that never answers cannot hang a test.
  timeval timeout{5, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

RawClient::~RawClient() { ::close(m_fd); }

void RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error; without it SIGPIPE would end the whole test program.
    const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// False stands for a close, an error or a timeout alike; callers then return what has arrived so
// far.
bool RawClient::fill() {
  char block[65536];
  const ssize_t got = ::recv(m_fd, block, sizeof block, 0);
  if (got <= 0) return false;
  m_buffer.append(block, static_cast<std::size_t>(got));
  return true;
}

std::string RawClient::read_to_end() {
  while (fill()) {
  }
  return std::exchange(m_buffer, {});
}

std::string RawClient::read_reply(bool bodiless) {
  std::size_t head_end;
  while ((head_end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
    // The connection ended inside the head: the partial text is handed over, so the failing
    // comparison shows it.
    if (!fill()) return std::exchange(m_buffer, {});
  }
  head_end += 4;
  // A copy, because match keeps iterators into it while fill() may reallocate m_buffer.
  const std::string head = m_buffer.substr(0, head_end);
  std::size_t end = head_end;
  static const std::regex length_line("\r\nContent-Length: ([0-9]+)\r\n");
  std::smatch match;
  // An interim 100 or a reply to HEAD ends at the blank line, whatever length its head states.
  // Without the flag, a HEAD reply stating 22 would wait for 22 bytes that never come.
  if (bodiless) {
  } else if (std::regex_search(head, match, length_line)) {
    end = head_end + std::stoul(match[1]);
    while (m_buffer.size() < end && fill()) {
    }
  } else if (head.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos) {
    // The pattern starts with the line end that closes the last data chunk; its seven bytes are
    // added to the end below.
    while ((end = m_buffer.find("\r\n0\r\n\r\n", head_end)) == std::string::npos) {
      if (!fill()) return std::exchange(m_buffer, {});
    }
    end += 7;
  }
  end = std::min(end, m_buffer.size());
  std::string reply = m_buffer.substr(0, end);
  // Bytes past this reply belong to the next pipelined one and stay buffered.
  m_buffer.erase(0, end);
  return reply;
}

bool RawClient::closed_by_server() {
  timeval timeout{1, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char byte;
  // Looks at the socket alone, not at m_buffer. A byte that does arrive is consumed and gives
  // false, so read the expected replies first and make this the last read.
  const ssize_t got = ::recv(m_fd, &byte, 1, 0);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

bool RawClient::readable_within(std::chrono::milliseconds wait) {
  // poll sees only the socket, so bytes already taken into m_buffer must be checked first.
  if (!m_buffer.empty()) return true;
  pollfd entry{m_fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

std::string round_trip(std::uint16_t port, std::string_view request) {
  RawClient client(port);
  client.send(request);
  // Returns on the server's close, so the request should bring that about, for example with
  // Connection: close; otherwise the call waits out the read timeout.
  return client.read_to_end();
}

std::string normalise_dates(const std::string& reply) {
  static const std::regex date(
      "\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
      "GMT\r\n");
  return std::regex_replace(reply, date, "\r\nDate: <date>\r\n");
}

std::string ParsedReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "<none>";
}

ParsedReply parse_reply(const std::string& raw) {
  ParsedReply reply;
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return reply;
  // Stands on the line end before the next header. With "HTTP/1.1 200 OK" it starts at 15 and the
  // first header begins at 17; the loop stops once it reaches the blank line.
  std::size_t at = raw.find("\r\n");
  reply.status_line = raw.substr(0, at);
  while (at < head_end) {
    const std::size_t next = raw.find("\r\n", at + 2);
    const std::string line = raw.substr(at + 2, next - at - 2);
    const std::size_t colon = line.find(": ");
    reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    at = next;
  }
  std::string rest = raw.substr(head_end + 4);
  if (reply.header("Transfer-Encoding") != "chunked") {
    // Taken whole, without regard to Content-Length, so a test of the body's size measures the
    // bytes that really came.
    reply.body = rest;
    return reply;
  }
  std::size_t pos = 0;
  for (;;) {
    const std::size_t line_end = rest.find("\r\n", pos);
    if (line_end == std::string::npos) break;
    // Sizes are hexadecimal. For "2b", line_end is 2 and the size 43; the data starts at 4 and the
    // next size line at 2 + 2 + 43 + 2 = 49.
    const std::size_t size = std::stoul(rest.substr(pos, line_end - pos), nullptr, 16);
    if (size == 0) break;
    reply.body += rest.substr(line_end + 2, size);
    pos = line_end + 2 + size + 2;
  }
  return reply;
}

std::string cors_lines(std::string_view origin) {
  // Order and spelling count, since the wire tests compare this text byte for byte.
  return "Access-Control-Allow-Origin: " + std::string(origin) +
         "\r\n"
         "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
         "Access-Control-Allow-Headers: Content-Type, X-Velmora-Agent\r\n"
         "Access-Control-Allow-Private-Network: true\r\n"
         "Access-Control-Max-Age: 600\r\n"
         "Vary: Origin\r\n";
}

}  // namespace velmora::agent::testing
