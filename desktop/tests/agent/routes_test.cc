// The origin allow-list, the routes and the agent-header check, over real loopback connections.
#include <gtest/gtest.h>

#include "test_support.h"

namespace velmora::agent {
namespace {

using testing::parse_reply;
using testing::round_trip;

// The agent starts on the first call and its port is kept in a static, so the tests of this file
// share one running agent.
std::uint16_t agent_port() {
  static const std::uint16_t port = testing::start_test_agent();
  return port;
}

// The parts of a reply that the tables compare; the remaining headers are left out.
struct Outcome {
  std::string status_line;
  std::string allow_origin;  // "<none>" when the reply has no CORS set
  std::string body;
};

// Sends one raw request and picks out the compared parts. The request text is written by hand, so
// odd header lines and targets reach the agent as they stand.
Outcome ask(const std::string& request) {
  const auto reply = parse_reply(round_trip(agent_port(), request));
  return {reply.status_line, reply.header("Access-Control-Allow-Origin"), reply.body};
}

const std::string kRefused = R"({"error":"This origin may not use the Velmora agent."})";
const std::string kHealth = R"({"app":"Velmora Desktop","version":"1.0.0"})";
const std::string kNotFound = R"({"error":"Not found."})";
const std::string kMissing = R"({"error":"Missing X-Velmora-Agent header."})";
// The JSON parser's complaint about a body of no bytes. Getting it shows that a request passed the
// origin, route and header checks and reached the reading of the record.
const std::string kEmptyRecord = R"({"error":"Bad request: EOF while parsing a value at line 1 column 0"})";

// The header's name is matched without regard to case, its value byte for byte: a trailing slash,
// another port or upper-case letters are enough for a refusal.
TEST(AgentRoutes, AdmitsOnlyTheListedOriginsByteForByte) {
  struct Case {
    std::string name;
    std::string origin_lines;
    Outcome want;
  };
  // An admitted origin is echoed back as it was sent, not answered with an asterisk.
  auto allowed = [](std::string origin) { return Outcome{"HTTP/1.1 200 OK", origin, kHealth}; };
  // A refusal carries no CORS headers, so a browser won't let the page that asked read even the
  // error text.
  const Outcome refused{"HTTP/1.1 403 Forbidden", "<none>", kRefused};
  // The last two rows send two Origin lines and show that the first one decides: a listed origin
  // in second place doesn't help, and an unlisted one there does no harm.
  const Case cases[] = {
      {"hosted client", "Origin: https://velmora.app\r\n", allowed("https://velmora.app")},
      {"development server", "Origin: http://localhost:4200\r\n", allowed("http://localhost:4200")},
      {"development server by address", "Origin: http://127.0.0.1:4200\r\n", allowed("http://127.0.0.1:4200")},
      {"desktop window scheme", "Origin: velmora://localhost\r\n", allowed("velmora://localhost")},
      {"header name in lower case", "origin: http://localhost:4200\r\n", allowed("http://localhost:4200")},
      {"no Origin", "", refused},
      {"empty Origin", "Origin: \r\n", refused},
      {"null Origin", "Origin: null\r\n", refused},
      {"trailing slash", "Origin: https://velmora.app/\r\n", refused},
      {"upper-case letters", "Origin: http://LOCALHOST:4200\r\n", refused},
      {"other port", "Origin: http://localhost:4201\r\n", refused},
      {"other scheme", "Origin: http://velmora.app\r\n", refused},
      {"suffix", "Origin: https://velmora.app.example\r\n", refused},
      // Any server on loopback port 80 could serve this one; the window never loads from it.
      {"desktop host over http", "Origin: http://velmora.localhost\r\n", refused},
      {"desktop scheme with a port", "Origin: velmora://localhost:80\r\n", refused},
      {"desktop scheme, other host", "Origin: velmora://127.0.0.1\r\n", refused},
      {"first Origin refused, second allowed", "Origin: https://x.example\r\nOrigin: http://localhost:4200\r\n",
       refused},
      {"first Origin allowed, second refused", "Origin: http://localhost:4200\r\nOrigin: https://x.example\r\n",
       allowed("http://localhost:4200")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // origin_lines brings its own line ends, so a row can add no header, one or two without
    // changing the rest of the request.
    const Outcome got = ask("GET /health HTTP/1.1\r\n" + c.origin_lines + "Connection: close\r\n\r\n");
    EXPECT_EQ(got.status_line, c.want.status_line);
    EXPECT_EQ(got.allow_origin, c.want.allow_origin);
    EXPECT_EQ(got.body, c.want.body);
  }
}

TEST(AgentRoutes, RefusesAnUnlistedOriginWhateverTheRoute) {
  // From a listed origin the OPTIONS and the two GET lines would get 204, 200 and 404. The same
  // 403 for each shows that the origin is checked before the route, and that a preflight is no
  // exception.
  for (const std::string line : {"OPTIONS /send", "GET /health", "POST /send", "GET /other"}) {
    SCOPED_TRACE(line);
    const Outcome got =
        ask(line + " HTTP/1.1\r\nOrigin: https://evil.example\r\nX-Velmora-Agent: 1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(got.status_line, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(got.allow_origin, "<none>");
    EXPECT_EQ(got.body, kRefused);
  }
}

// OPTIONS is answered 204 for whatever target the rows give, while the other routes need the exact
// method and the exact target, so a query, a trailing slash or an absolute form leads to 404.
TEST(AgentRoutes, RoutesOnTheExactMethodAndTarget) {
  struct Case {
    std::string name;
    std::string request_line;
    std::string status_line;
    std::string body;
  };
  // No row is a POST to exactly /send, so the agent header, which these requests lack, doesn't
  // come into play. HEAD gets the 404 status with an empty body, as HTTP allows no content in a
  // reply to HEAD.
  const Case cases[] = {
      {"preflight to send", "OPTIONS /send", "HTTP/1.1 204 No Content", ""},
      {"preflight to an unknown path", "OPTIONS /nowhere?x", "HTTP/1.1 204 No Content", ""},
      {"preflight to an asterisk", "OPTIONS *", "HTTP/1.1 204 No Content", ""},
      {"health", "GET /health", "HTTP/1.1 200 OK", kHealth},
      {"health with a query", "GET /health?x=1", "HTTP/1.1 404 Not Found", kNotFound},
      {"health with a trailing slash", "GET /health/", "HTTP/1.1 404 Not Found", kNotFound},
      {"health absolute form", "GET http://127.0.0.1:47123/health", "HTTP/1.1 404 Not Found", kNotFound},
      {"HEAD on health has no body", "HEAD /health", "HTTP/1.1 404 Not Found", ""},
      {"POST on health", "POST /health", "HTTP/1.1 404 Not Found", kNotFound},
      {"GET on send", "GET /send", "HTTP/1.1 404 Not Found", kNotFound},
      {"send with a trailing slash", "POST /send/", "HTTP/1.1 404 Not Found", kNotFound},
      {"send with an upper-case letter", "POST /Send", "HTTP/1.1 404 Not Found", kNotFound},
      {"lower-case method", "options /health", "HTTP/1.1 404 Not Found", kNotFound},
      {"lower-case get", "get /health", "HTTP/1.1 404 Not Found", kNotFound},
      {"PUT on send", "PUT /send", "HTTP/1.1 404 Not Found", kNotFound},
      {"root", "GET /", "HTTP/1.1 404 Not Found", kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = ask(c.request_line + " HTTP/1.1\r\nOrigin: velmora://localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(got.status_line, c.status_line);
    // The 404 replies carry the allowed origin too, so a page on a listed origin can read the
    // error.
    EXPECT_EQ(got.allow_origin, "velmora://localhost");
    EXPECT_EQ(got.body, c.body);
  }
}

// The header must have the exact value 1; 01 and true count as missing. Unlike Origin, where the
// first line decides, a 1 on the second line passes after a 0 on the first.
TEST(AgentRoutes, ChecksTheAgentHeaderBeforeTheBody) {
  struct Case {
    std::string name;
    std::string agent_lines;
    std::string body;  // with an empty record the check's outcome shows in the error text
  };
  const Case cases[] = {
      {"value 1", "X-Velmora-Agent: 1\r\n", kEmptyRecord},
      {"name in lower case", "x-velmora-agent: 1\r\n", kEmptyRecord},
      {"second of two passes", "X-Velmora-Agent: 0\r\nX-Velmora-Agent: 1\r\n", kEmptyRecord},
      {"missing", "", kMissing},
      {"true", "X-Velmora-Agent: true\r\n", kMissing},
      {"01", "X-Velmora-Agent: 01\r\n", kMissing},
      {"empty", "X-Velmora-Agent: \r\n", kMissing},
      {"other header named alike", "X-Velmora-Agents: 1\r\n", kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty body makes the rows that pass the check fail at the next stage, so nothing is sent
    // to a target.
    const Outcome got = ask("POST /send HTTP/1.1\r\nOrigin: http://127.0.0.1:4200\r\n" + c.agent_lines +
                            "Content-Length: 0\r\nConnection: close\r\n\r\n");
    // Passing and failing rows both end in 400, so only the body tells them apart.
    EXPECT_EQ(got.status_line, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(got.allow_origin, "http://127.0.0.1:4200");
    EXPECT_EQ(got.body, c.body);
  }
}

}  // namespace
}  // namespace velmora::agent
