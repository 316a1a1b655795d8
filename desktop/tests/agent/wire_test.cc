// The agent's replies byte for byte, over real loopback connections.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>
#include <thread>

#include "agent/agent_reply.h"
#include "test_support.h"

namespace velmora::agent {
namespace {

using testing::cors_lines;
using testing::normalise_dates;
using testing::RawClient;
using testing::round_trip;

// Matches only text that has been through normalise_dates, which puts the <date> mark in.
const std::string kServerDate = "Server: velmora-agent/1.0.0\r\nDate: <date>\r\n";
const std::string kJson = "Content-Type: application/json\r\n";
const std::string kOrigin = "Origin: http://localhost:4200\r\n";
// Runs while globals are being initialised. That works because cors_lines uses no global object of
// its own source file, whose initialisation might come later.
const std::string kCors = cors_lines("http://localhost:4200");
// 43 bytes long, which is where the Content-Length of 43 and the chunk size 2b in the expected
// replies come from. Changing the text means changing those numbers too.
const std::string kHealth = R"({"app":"Velmora Desktop","version":"1.0.0"})";

std::uint16_t agent_port() {
  // Started by the first call and then shared by the tests that use it. If the start throws, the
  // exception reaches the calling test and the next call tries again.
  static const std::uint16_t port = testing::start_test_agent();
  return port;
}

// Holds std::string rather than const char*, because the rows are joined from the constants above
// at run time and must own the result.
struct WireCase {
  std::string name;
  std::string request;
  std::string want;
};

TEST(AgentWire, AnswersEachRequestInTheExactWireForm) {
  // The expected texts fix the header order as well: Server and Date, then Content-Type, the CORS
  // set and last the framing. Replies to requests turned down for their version, expectation,
  // syntax or framing carry no CORS set, even where the request names an accepted origin. The HEAD
  // row states the length of the 404's body, 22, without sending that body.
  const WireCase cases[] = {
      {"no origin: 403 without CORS", "GET /health HTTP/1.1\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 403 Forbidden\r\n" + kServerDate + kJson + "Content-Length: 54\r\n\r\n" +
           R"({"error":"This origin may not use the Velmora agent."})"},
      {"preflight: 204, CORS, length 0, no body",
       "OPTIONS /anything HTTP/1.1\r\n" + kOrigin + "Connection: close\r\n\r\n",
       "HTTP/1.1 204 No Content\r\n" + kServerDate + kCors + "Content-Length: 0\r\n\r\n"},
      {"health", "GET /health HTTP/1.1\r\n" + kOrigin + "Connection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\n" + kServerDate + kJson + kCors + "Content-Length: 43\r\n\r\n" + kHealth},
      {"health over HTTP/1.0 repeats the version", "GET /health HTTP/1.0\r\n" + kOrigin + "\r\n",
       "HTTP/1.0 200 OK\r\n" + kServerDate + kJson + kCors + "Content-Length: 43\r\n\r\n" + kHealth},
      {"TE chunked: a short body goes out chunked",
       "GET /health HTTP/1.1\r\n" + kOrigin + "TE: chunked\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\n" + kServerDate + kJson + kCors + "Transfer-Encoding: chunked\r\n\r\n2b\r\n" + kHealth +
           "\r\n0\r\n\r\n"},
      {"HEAD: the headers of the 404, no body", "HEAD /health HTTP/1.1\r\n" + kOrigin + "Connection: close\r\n\r\n",
       "HTTP/1.1 404 Not Found\r\n" + kServerDate + kJson + kCors + "Content-Length: 22\r\n\r\n"},
      {"send without the agent header",
       "POST /send HTTP/1.1\r\n" + kOrigin + "Content-Length: 2\r\nConnection: close\r\n\r\n{}",
       "HTTP/1.1 400 Bad Request\r\n" + kServerDate + kJson + kCors + "Content-Length: 43\r\n\r\n" +
           R"({"error":"Missing X-Velmora-Agent header."})"},
      {"send with an empty body",
       "POST /send HTTP/1.1\r\n" + kOrigin + "X-Velmora-Agent: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 400 Bad Request\r\n" + kServerDate + kJson + kCors + "Content-Length: 69\r\n\r\n" +
           R"({"error":"Bad request: EOF while parsing a value at line 1 column 0"})"},
      {"send with an empty chunked body",
       "POST /send HTTP/1.1\r\n" + kOrigin +
           "X-Velmora-Agent: 1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request\r\n" + kServerDate + kJson + kCors + "Content-Length: 69\r\n\r\n" +
           R"({"error":"Bad request: EOF while parsing a value at line 1 column 0"})"},
      {"version above 1.1: 505 as HTTP/1.1", "GET /health HTTP/2.0\r\n" + kOrigin + "Connection: close\r\n\r\n",
       "HTTP/1.1 505 HTTP Version Not Supported\r\n" + kServerDate +
           "Content-Type: text/plain; charset=UTF-8\r\nContent-Length: 51\r\n\r\n"
           "This server only supports HTTP versions 1.0 and 1.1"},
      {"an expectation other than 100-continue: 417, closed",
       "POST /send HTTP/1.1\r\n" + kOrigin + "Expect: 200-ok\r\nContent-Length: 2\r\n\r\n{}",
       "HTTP/1.1 417 Expectation Failed\r\n" + kServerDate + "Content-Length: 0\r\n\r\n"},
      {"unreadable request line: 400, closed", "GET /health\r\n" + kOrigin + "\r\n",
       "HTTP/1.1 400 Bad Request\r\n" + kServerDate + "Content-Length: 0\r\n\r\n"},
      {"unreadable header: 400 in the request's version", "GET /health HTTP/1.0\r\nOrigin : x\r\n\r\n",
       "HTTP/1.0 400 Bad Request\r\n" + kServerDate + "Content-Length: 0\r\n\r\n"},
      {"framing that cannot be trusted: 400, closed",
       "POST /send HTTP/1.0\r\n" + kOrigin + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       "HTTP/1.0 400 Bad Request\r\n" + kServerDate + "Content-Length: 0\r\n\r\n"},
      {"100-continue with a refused header: no interim reply, body never read",
       "POST /send HTTP/1.1\r\n" + kOrigin + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n",
       "HTTP/1.1 400 Bad Request\r\n" + kServerDate + kJson + kCors + "Content-Length: 43\r\n\r\n" +
           R"({"error":"Missing X-Velmora-Agent header."})"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a connection of its own and is read until the server closes it. A new row
    // should therefore ask for the close, use HTTP/1.0 or provoke a reply that closes; otherwise
    // it costs the five-second read timeout.
    EXPECT_EQ(normalise_dates(round_trip(agent_port(), c.request)), c.want);
  }
}

TEST(AgentWire, SendsTheInterimContinueBeforeReadingTheBody) {
  RawClient client(agent_port());
  // The agent header must be there: without it the request is refused at once and no interim reply
  // is sent, as the last row of the table above shows.
  client.send("POST /send HTTP/1.1\r\n" + kOrigin +
              "X-Velmora-Agent: 1\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n");
  // The interim reply has a head only, so it is read as bodiless. The body is held back until it
  // has arrived, which proves that the agent does not wait for the body first.
  EXPECT_EQ(normalise_dates(client.read_reply(true)),
            "HTTP/1.1 100 Continue\r\n" + kServerDate + "Content-Length: 0\r\n\r\n");
  // One byte, as the announced length says, and not valid JSON: the request gets as far as the
  // parser and fails there.
  client.send("x");
  const std::string final_reply = client.read_reply();
  // rfind from position 0 is a test for a prefix. The rest of the parser's message is left open.
  EXPECT_EQ(final_reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << final_reply;
  EXPECT_NE(final_reply.find(R"({"error":"Bad request: )"), std::string::npos) << final_reply;
}

TEST(AgentWire, KeepsTheConnectionForTheNextRequestAndPipelines) {
  RawClient client(agent_port());
  const std::string health = "GET /health HTTP/1.1\r\n" + kOrigin + "\r\n";
  const std::string want = "HTTP/1.1 200 OK\r\n" + kServerDate + kJson + kCors + "Content-Length: 43\r\n\r\n" + kHealth;
  client.send(health);
  EXPECT_EQ(normalise_dates(client.read_reply()), want);
  // Both replies may arrive in one read; read_reply returns the first and keeps the second for the
  // next call.
  client.send(health + health);  // two at once
  EXPECT_EQ(normalise_dates(client.read_reply()), want);
  EXPECT_EQ(normalise_dates(client.read_reply()), want);
  // The request with the unsupported version has no body, so the next request starts right behind
  // its blank line and must still be answered.
  client.send("GET /health HTTP/2.0\r\n" + kOrigin + "\r\n" + health);  // 505 keeps it open
  EXPECT_EQ(client.read_reply().rfind("HTTP/1.1 505 ", 0), 0u);
  EXPECT_EQ(normalise_dates(client.read_reply()), want);
  client.send("GET /health HTTP/1.1\r\n" + kOrigin + "Connection: close\r\n\r\n");
  // This reply has to be read before the check for the close, which would take a waiting byte as a
  // sign of an open connection.
  EXPECT_EQ(normalise_dates(client.read_reply()), want);
  EXPECT_TRUE(client.closed_by_server());
}

TEST(AgentWire, NeverReadsAnUnreadBodyAsTheNextRequest) {
  // The refused /send leaves its body unread; the body looks like a request of its own.
  const std::string smuggled = "GET /health HTTP/1.1\r\n" + kOrigin + "\r\n";
  // The announced length covers the inner request exactly, so a correct reader takes it as body
  // and nothing else.
  const std::string request = "POST /send HTTP/1.1\r\n" + kOrigin +
                              "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled;
  // round_trip collects everything until the close. Had the body been answered as a request, a
  // second reply would follow this one and the comparison would fail.
  EXPECT_EQ(normalise_dates(round_trip(agent_port(), request)), "HTTP/1.1 400 Bad Request\r\n" + kServerDate + kJson +
                                                                    kCors + "Content-Length: 43\r\n\r\n" +
                                                                    R"({"error":"Missing X-Velmora-Agent header."})");
}

TEST(AgentWire, ReadsAHeadThatArrivesInPieces) {
  RawClient client(agent_port());
  const std::string request = "GET /health HTTP/1.1\r\n" + kOrigin + "Connection: close\r\n\r\n";
  for (char c : request) {
    client.send(std::string(1, c));
    // The pause makes it likely that the agent reads the bytes in many small pieces, so that even
    // the blank line ending the head may be split between reads.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(normalise_dates(client.read_to_end()),
            "HTTP/1.1 200 OK\r\n" + kServerDate + kJson + kCors + "Content-Length: 43\r\n\r\n" + kHealth);
}

TEST(AgentWire, FramesJsonBodiesByLengthBelow32768AndChunkedFrom32768) {
  // {"error":"xxx…"} is 12 bytes around the text.
  const std::uint16_t port = testing::start_test_agent([](IncomingRequest request) {
    // The target gives the size of the whole body: /32767 makes 32767 - 12 = 32755 letters. It
    // must be at least 12, or the subtraction wraps round. It is read before the request is moved
    // into agent_reply.
    const std::size_t size = std::stoul(request.target().substr(1));
    agent_reply(std::move(request), 200, nlohmann::json{{"error", std::string(size - 12, 'x')}},
                std::string("http://localhost:4200"));
  });
  const std::string tail = "Connection: close\r\n\r\n";
  // The last size sent with a length; one byte more switches to chunks below.
  const auto short_reply = testing::parse_reply(round_trip(port, "GET /32767 HTTP/1.1\r\n" + tail));
  EXPECT_EQ(short_reply.header("Content-Length"), "32767");
  EXPECT_EQ(short_reply.header("Transfer-Encoding"), "<none>");
  EXPECT_EQ(short_reply.body.size(), 32767u);

  const auto long_reply = testing::parse_reply(round_trip(port, "GET /32768 HTTP/1.1\r\n" + tail));
  EXPECT_EQ(long_reply.header("Content-Length"), "<none>");
  EXPECT_EQ(long_reply.header("Transfer-Encoding"), "chunked");
  // parse_reply has joined the chunks, so this also finds bytes lost or doubled at a chunk border.
  EXPECT_EQ(long_reply.body, R"({"error":")" + std::string(32768 - 12, 'x') + R"("})");

  // HTTP/1.0 has no chunked coding, so the same size goes out with its length. The request needs
  // no Connection: close, as closing is the default in that version.
  const std::string old = round_trip(port, "GET /32768 HTTP/1.0\r\n\r\n");
  const auto old_reply = testing::parse_reply(old);
  EXPECT_EQ(old_reply.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(old_reply.header("Content-Length"), "32768");
  EXPECT_EQ(old_reply.body.size(), 32768u);

  // TE: identity asks for an unencoded body, which keeps the length even above the limit.
  const auto identity = testing::parse_reply(round_trip(port, "GET /40000 HTTP/1.1\r\nTE: identity\r\n" + tail));
  EXPECT_EQ(identity.header("Content-Length"), "40000");
}

TEST(AgentWire, AnswersARequestReleasedByAFailureWithAnEmpty500) {
  const std::uint16_t port = testing::start_test_agent([](IncomingRequest request) {
    // The handler owns the request, so the exception destroys it unanswered; that release is what
    // sends the 500.
    if (request.target() == "/fail") throw std::runtime_error("handler fault");
    // A non-ASCII header is a programming error: it ends the handling the same way.
    agent_reply(std::move(request), 200, nlohmann::json::object(), std::string("caf\xC3\xA9"));
  });
  // Neither CORS nor Content-Type, though the /fail request below names an accepted origin:
  // nothing of the handler's reply gets out.
  const std::string want = "HTTP/1.1 500 Internal Server Error\r\n" + kServerDate + "Content-Length: 0\r\n\r\n";
  EXPECT_EQ(normalise_dates(round_trip(port, "GET /fail HTTP/1.1\r\n" + kOrigin + "Connection: close\r\n\r\n")), want);
  EXPECT_EQ(normalise_dates(round_trip(port, "GET /header HTTP/1.1\r\nConnection: close\r\n\r\n")), want);
  // The agent goes on serving, on the same connection as well.
  RawClient client(port);
  // Two failures in a row on one connection: the second 500 shows that the first ended neither the
  // connection nor the serving.
  client.send("GET /fail HTTP/1.1\r\n\r\nGET /fail HTTP/1.1\r\n\r\n");
  EXPECT_EQ(normalise_dates(client.read_reply()), want);
  EXPECT_EQ(normalise_dates(client.read_reply()), want);
}

TEST(AgentWire, ListensOnIpv4LoopbackOnly) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  // Calling agent_port() also makes sure that the agent is running, so the refused connection is
  // not just due to a missing agent. A machine without IPv6 passes too, as connect fails there as
  // well.
  address.sin6_port = htons(agent_port());
  address.sin6_addr = in6addr_loopback;
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

}  // namespace
}  // namespace velmora::agent
