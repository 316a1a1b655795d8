// The HTTP layer against raw sockets: deadlines, framing, body limits, connection
// caps and the action pool, on the real server run in this process with short
// deadlines (so a slow client is slow for a few hundred milliseconds, not seconds).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "server/backend_server.h"
#include "support/raw_client.h"
#include "support/temp_folder.h"

namespace velmora::backend::testing {
namespace {

using namespace std::chrono_literals;

// The server's own defaults, with deadlines short enough for a test.
httpd::Limits quick_limits() {
  httpd::Limits limits;
  limits.idle_timeout = 2s;
  limits.head_deadline = 300ms;
  limits.body_deadline = 300ms;
  limits.min_body_rate = 1024 * 1024 * 1024;  // no allowance for size: the base deadline rules
  limits.linger = 500ms;
  return limits;
}

class InProcessBackend {
 public:
  explicit InProcessBackend(httpd::Limits limits) {
    m_root = make_temp_folder("velmora-http-test");
    Settings settings;
    settings.port = 0;
    settings.broadcast_port = 0;
    settings.mock_port = 0;
    settings.data_dir = m_root / "data";
    settings.allowed_origins = default_allowed_origins();
    auto server = BackendServer::open(settings, limits);
    if (!server) throw std::runtime_error(server.error());
    m_server = std::move(*server);
    auto ports = m_server->bind();
    if (!ports) throw std::runtime_error(ports.error());
    m_port = ports->api;
    m_thread = std::thread([this] { m_server->serve(); });
  }

  ~InProcessBackend() {
    m_server->stop();
    m_thread.join();
    m_server.reset();
    std::filesystem::remove_all(m_root);
  }

  std::uint16_t port() const { return m_port; }
  std::filesystem::path database() const { return m_root / "data" / "velmora.sqlite"; }

 private:
  std::filesystem::path m_root;
  std::unique_ptr<BackendServer> m_server;
  std::uint16_t m_port = 0;
  std::thread m_thread;
};

std::string post_head(std::string_view action, std::string_view fields) {
  return "POST /api/" + std::string(action) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(fields) + "\r\n";
}

std::string chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

constexpr std::size_t kLimit = 1024 * 1024;

enum class Pace { Whole, Trickle };

TEST(HttpServerTest, EachFramingCaseGetsItsExactStatus) {
  struct Case {
    std::string_view name;
    std::string bytes;
    Pace pace;
    int status;
    std::string_view code;  // the envelope's code, or "" for a reply of the action
    bool closes;
  };
  const std::string half(kLimit / 2, ' ');
  const Case cases[] = {
      // A whole-head deadline: a byte every 20 ms would keep a per-byte timer alive forever.
      {"slow head", "POST /api/system_health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'a'),
       Pace::Trickle, 408, "request_timeout", true},
      {"slow body", post_head("system_health", "Content-Length: 200\r\n") + std::string(200, ' '), Pace::Trickle, 408,
       "request_timeout", true},
      {"no body and no length", post_head("system_health", ""), Pace::Whole, 200, "", false},
      {"empty chunked body", post_head("system_health", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n", Pace::Whole,
       200, "", false},
      {"chunked object",
       post_head("system_health", "Transfer-Encoding: chunked\r\n") + chunk("{") + chunk("}") + "0\r\n\r\n",
       Pace::Whole, 200, "", false},
      {"length at the limit", post_head("system_health", "Content-Length: 1048576\r\n") + std::string(kLimit, ' '),
       Pace::Whole, 400, "bad_json", false},
      {"length over the limit", post_head("system_health", "Content-Length: 1048577\r\n"), Pace::Whole, 413,
       "payload_too_large", true},
      {"chunked at the limit",
       post_head("workspace_store", "Transfer-Encoding: chunked\r\n") + chunk(half) + chunk(half) + "0\r\n\r\n",
       Pace::Whole, 400, "bad_json", false},
      {"chunked over the limit",
       post_head("workspace_store", "Transfer-Encoding: chunked\r\n") + chunk(half) + chunk(half) + chunk(" ") +
           "0\r\n\r\n",
       Pace::Whole, 413, "payload_too_large", true},
      {"chunked far over the limit",
       post_head("workspace_store", "Transfer-Encoding: chunked\r\n") + chunk(std::string(3 * kLimit, ' ')) +
           "0\r\n\r\n",
       Pace::Whole, 413, "payload_too_large", true},
      {"two different lengths", post_head("system_health", "Content-Length: 2\r\nContent-Length: 5\r\n") + "{}",
       Pace::Whole, 400, "unclear_length", true},
      {"two equal lengths", post_head("system_health", "Content-Length: 2\r\nContent-Length: 2\r\n") + "{}",
       Pace::Whole, 400, "unclear_length", true},
      {"a list of lengths", post_head("system_health", "Content-Length: 2, 2\r\n") + "{}", Pace::Whole, 400,
       "unclear_length", true},
      {"length beside chunked",
       post_head("system_health", "Content-Length: 7\r\nTransfer-Encoding: chunked\r\n") + chunk("{}") + "0\r\n\r\n",
       Pace::Whole, 400, "unclear_length", true},
      {"chunked beside length",
       post_head("system_health", "Transfer-Encoding: chunked\r\nContent-Length: 7\r\n") + chunk("{}") + "0\r\n\r\n",
       Pace::Whole, 400, "unclear_length", true},
      {"chunked not last", post_head("system_health", "Transfer-Encoding: chunked, gzip\r\n") + "{}", Pace::Whole, 400,
       "unclear_length", true},
      {"another coding before chunked",
       post_head("system_health", "Transfer-Encoding: gzip, chunked\r\n") + chunk("{}") + "0\r\n\r\n", Pace::Whole, 501,
       "unsupported_coding", true},
      {"a broken chunk", post_head("system_health", "Transfer-Encoding: chunked\r\n") + "zz\r\n{}\r\n0\r\n\r\n",
       Pace::Whole, 400, "bad_request", true},
      // HTTP/1.0 has no transfer codings: the chunked body would be read as the next request.
      {"chunked in HTTP/1.0",
       "POST /api/system_health HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunk(post_head("no_such_action", "")) + "0\r\n\r\n",
       Pace::Whole, 400, "unclear_length", true},
      {"a length in HTTP/1.0",
       "POST /api/system_health HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}", Pace::Whole, 200,
       "", false},
      {"head over 8 KiB", post_head("system_health", "X-Pad: " + std::string(9000, 'a') + "\r\n"), Pace::Whole, 431,
       "headers_too_large", true},
      {"request line over 8 KiB",
       "POST /api/system_health?" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", Pace::Whole, 414,
       "target_too_long", true},
      {"not HTTP at all", "HELLO THERE\r\n\r\n", Pace::Whole, 400, "bad_request", true},
  };
  InProcessBackend server(quick_limits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server.port());
    if (c.pace == Pace::Trickle) {
      client.trickle(c.bytes, 20ms);
    } else {
      client.send_in_background(c.bytes);
    }
    auto reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status);
    if (c.code.empty()) {
      EXPECT_EQ(reply.json["data"]["database"], "ok");
    } else {
      EXPECT_EQ(reply.json["code"], c.code) << reply.body;
    }
    EXPECT_EQ(reply.headers.count("connection") && reply.headers["connection"] == "close", c.closes);
    if (c.closes) {
      EXPECT_TRUE(client.closed_by_server());
    }
  }
}

TEST(HttpServerTest, RefusalsSpeakTheEnvelopeWithItsSentenceAndCors) {
  struct Case {
    std::string_view name;
    std::string bytes;
    int status;
    nlohmann::json body;
  };
  const Case cases[] = {
      {"body too large",
       post_head("auth_login", "Origin: http://localhost:4200\r\nContent-Length: 2000000\r\n"),
       413,
       {{"code", "payload_too_large"}, {"message", "The request body is too large."}}},
      {"chunked not last",
       post_head("auth_login", "Origin: http://localhost:4200\r\nTransfer-Encoding: chunked, gzip\r\n"),
       400,
       {{"code", "unclear_length"},
        {"message", "The request's body length is unclear: send one Content-Length or a chunked body, not both."}}},
      {"a transfer coding in HTTP/1.0",
       "POST /api/auth_login HTTP/1.0\r\nOrigin: http://localhost:4200\r\nTransfer-Encoding: chunked\r\n\r\n",
       400,
       {{"code", "unclear_length"},
        {"message", "An HTTP/1.0 request cannot use Transfer-Encoding: send its body with a Content-Length."}}},
  };
  InProcessBackend server(quick_limits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server.port());
    client.send(c.bytes);
    auto reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.json, c.body);
    EXPECT_EQ(reply.headers["access-control-allow-origin"], "http://localhost:4200");
    EXPECT_EQ(reply.headers["content-type"], "application/json");
  }

  // Without a whole head there is no origin to answer to, but the sentence is the same.
  struct Headless {
    std::string_view name;
    std::string bytes;
    nlohmann::json body;
  };
  const Headless headless[] = {
      {"head over 8 KiB",
       post_head("system_health", "Origin: http://localhost:4200\r\nX-Pad: " + std::string(9000, 'a') + "\r\n"),
       {{"code", "headers_too_large"}, {"message", "The request's headers are too large."}}},
      {"two lengths",
       post_head("auth_login", "Origin: http://localhost:4200\r\nContent-Length: 1\r\nContent-Length: 2\r\n"),
       {{"code", "unclear_length"},
        {"message", "The request's body length is unclear: send one Content-Length or a chunked body, not both."}}},
      {"slow head",
       post_head("system_health", "Origin: http://localhost:4200\r\n").substr(0, 40),
       {{"code", "request_timeout"}, {"message", "The request took too long to arrive."}}},
  };
  for (const auto& c : headless) {
    SCOPED_TRACE(c.name);
    RawClient client(server.port());
    client.send(c.bytes);
    auto reply = client.read_reply();
    EXPECT_EQ(reply.json, c.body);
    EXPECT_EQ(reply.headers.count("access-control-allow-origin"), 0u);
  }
}

TEST(HttpServerTest, ABodyRefusedForItsLengthIsNeverAskedFor) {
  InProcessBackend server(quick_limits());
  RawClient refused(server.port());
  refused.send(post_head("auth_login", "Content-Length: 2000000\r\nExpect: 100-continue\r\n"));
  auto reply = refused.read_reply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_FALSE(reply.after_continue);

  RawClient accepted(server.port());
  accepted.send(post_head("system_health", "Content-Length: 2\r\nExpect: 100-continue\r\n"));
  accepted.send("{}");
  reply = accepted.read_reply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.after_continue);
}

TEST(HttpServerTest, AnActionsOwnBodyCapHoldsAtTheHttpLayer) {
  InProcessBackend server(quick_limits());
  // request_history_store takes 91 MiB: one byte more is refused before it is sent.
  RawClient over(server.port());
  over.send(post_head("request_history_store", "Content-Length: 95420417\r\nExpect: 100-continue\r\n"));
  auto reply = over.read_reply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_FALSE(reply.after_continue);
  EXPECT_EQ(reply.json["message"], "This send is too large to keep in history.");

  // Two MiB, over the 1 MiB of most actions, is read in full for request_send (30 MiB)
  // and reaches the router, which reads it as the action's JSON.
  RawClient under(server.port());
  under.send(post_head("request_send", "Content-Length: 2097152\r\nExpect: 100-continue\r\n"));
  under.send_in_background(std::string(2 * kLimit, ' '));
  reply = under.read_reply();
  EXPECT_TRUE(reply.after_continue);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json["code"], "bad_json");
}

TEST(HttpServerTest, AMultipartCallIsReadAsItsPartsAndABrokenOneIsRefused) {
  InProcessBackend server(quick_limits());
  auto form = [](std::string_view body) {
    return post_head("workspace_store", "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n") +
           std::string(body);
  };
  struct Case {
    std::string_view name;
    std::string bytes;
    nlohmann::json body;
  };
  const Case cases[] = {
      {"a whole form, to an action that takes JSON",
       form("--b\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n{}\r\n--b--\r\n"),
       {{"code", "bad_body"}, {"message", "This action takes a JSON body, not a multipart form."}}},
      {"a form cut short",
       form("--b\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n{}"),
       {{"code", "bad_body"}, {"message", "The form ends before its closing boundary."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server.port());
    client.send(c.bytes);
    auto reply = client.read_reply();
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json, c.body);
  }
}

TEST(HttpServerTest, KeepAliveServesPipelinedRequestsInOrderAndASilentConnectionIsClosedQuietly) {
  auto limits = quick_limits();
  limits.idle_timeout = 300ms;
  InProcessBackend server(limits);
  RawClient client(server.port());
  client.send(post_head("system_health", "Content-Length: 2\r\n") + "{}" + post_head("no_such_action", "") +
              post_head("system_health", ""));
  EXPECT_EQ(client.read_reply().status, 200);
  EXPECT_EQ(client.read_reply().json["code"], "unknown_action");
  EXPECT_EQ(client.read_reply().status, 200);
  // Idle past its timeout, the connection ends without a reply of any kind.
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_EQ(client.read_reply(100ms).status, 0);
}

// Sends a request's head and waits until the server has read it (its 100 Continue),
// so the connection is busy with a request, not idle; finish_request() sends its body.
void begin_request(RawClient& client) {
  client.send(post_head("system_health", "Content-Length: 2\r\nExpect: 100-continue\r\n"));
  EXPECT_TRUE(client.read_continue());
}

RawReply finish_request(RawClient& client) {
  client.send("{}");
  return client.read_reply();
}

TEST(HttpServerTest, ConnectionsAreCappedPerAddressAndInAll) {
  auto limits = quick_limits();
  limits.idle_timeout = 60s;  // the held connections must stay open for the whole test
  limits.body_deadline = 60s;
  limits.max_connections_per_address = 3;
  limits.max_connections = 5;
  InProcessBackend server(limits);
  auto health = [&](RawClient& client) {
    client.send(post_head("system_health", ""));
    return client.read_reply();
  };

  // Each held connection is in the middle of its next request: none is idle.
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawClient>(server.port(), "127.0.0.1"));
    EXPECT_EQ(health(*held.back()).status, 200);
    begin_request(*held.back());
  }
  RawClient fourth(server.port(), "127.0.0.1");
  auto refused = health(fourth);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.json, nlohmann::json({{"code", "too_many_connections"},
                                          {"message",
                                           "Too many connections are open from your address. "
                                           "Close some and try again."}}));

  // Another address still gets in, up to the total.
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<RawClient>(server.port(), "127.0.0.2"));
    EXPECT_EQ(health(*held.back()).status, 200);
    begin_request(*held.back());
  }
  RawClient sixth(server.port(), "127.0.0.3");
  auto full = health(sixth);
  EXPECT_EQ(full.status, 503);
  EXPECT_EQ(full.json,
            nlohmann::json({{"code", "server_busy"},
                            {"message", "The server has too many connections open. Please try again soon."}}));

  // A closed connection frees its place.
  held.erase(held.begin());
  std::unique_ptr<RawClient> again;
  for (int attempt = 0; attempt < 50; ++attempt) {
    again = std::make_unique<RawClient>(server.port(), "127.0.0.3");
    if (health(*again).status == 200) break;
  }
  EXPECT_EQ(health(*again).status, 200);
}

// A connection the server ends after its last allowed request takes no more requests
// while it lingers: a client that opens its next one at once, at its address's cap,
// must be let in, not refused for a connection the server itself is closing.
TEST(HttpServerTest, AConnectionTheServerEndsGivesItsPlaceBackAtOnce) {
  auto limits = quick_limits();
  limits.linger = 5s;  // longer than the test: only the place given back can let it in
  limits.max_connections_per_address = 1;
  limits.keep_alive_requests = 1;
  InProcessBackend server(limits);
  RawClient first(server.port(), "127.0.0.1");
  first.send(post_head("system_health", ""));
  EXPECT_EQ(first.read_reply().status, 200);  // the server closes its side after this one

  RawClient next(server.port(), "127.0.0.1");
  next.send(post_head("system_health", ""));
  EXPECT_EQ(next.read_reply().status, 200);
}

TEST(HttpServerTest, AtTheTotalCapTheLongestIdleConnectionMakesRoom) {
  auto limits = quick_limits();
  limits.idle_timeout = 60s;
  limits.body_deadline = 60s;
  limits.max_connections = 4;
  InProcessBackend server(limits);
  auto health = [&](RawClient& client) {
    client.send(post_head("system_health", ""));
    return client.read_reply();
  };
  // Fills the server: one connection busy with a request, then three idle ones, oldest first.
  RawClient busy(server.port(), "127.0.0.1");
  begin_request(busy);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<RawClient>(server.port(), "127.0.0.2"));
    EXPECT_EQ(health(*idle.back()).status, 200);
    std::this_thread::sleep_for(5ms);  // distinct idle times
  }

  // Each newcomer is admitted, and the idle connections go in the order they fell idle.
  std::vector<std::unique_ptr<RawClient>> newcomers;
  for (std::size_t i = 0; i < idle.size(); ++i) {
    SCOPED_TRACE(i);
    newcomers.push_back(std::make_unique<RawClient>(server.port(), "127.0.0." + std::to_string(10 + i)));
    begin_request(*newcomers.back());
    EXPECT_TRUE(idle[i]->closed_by_server(2s));
    for (std::size_t later = i + 1; later < idle.size(); ++later) EXPECT_FALSE(idle[later]->closed_by_server(50ms));
  }

  // The busy connection was never taken for idle; with nobody idle, the next one is refused.
  RawClient refused(server.port(), "127.0.0.20");
  EXPECT_EQ(health(refused).json["code"], "server_busy");
  EXPECT_EQ(finish_request(busy).status, 200);
  for (auto& newcomer : newcomers) EXPECT_EQ(finish_request(*newcomer).status, 200);
}

TEST(HttpServerTest, SlowClientsTakeNoWorkerFromTheOthers) {
  auto limits = quick_limits();
  limits.head_deadline = 30s;  // the slow clients are still mid-head when the others are served
  InProcessBackend server(limits);
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 200; ++i) {
    // Spread over addresses, as many clients would be, below the per-address cap.
    slow.push_back(std::make_unique<RawClient>(server.port(), "127.0.1." + std::to_string(1 + i / 50)));
    slow.back()->send("POST /api/system_health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  for (int i = 0; i < 20; ++i) {
    RawClient client(server.port());
    client.send(post_head("system_health", ""));
    EXPECT_EQ(client.read_reply(5s).status, 200);
  }
}

// Holds SQLite's write lock from outside the server, so its writing actions wait.
class WriteLock {
 public:
  explicit WriteLock(const std::filesystem::path& database) {
    sqlite3_open(database.c_str(), &m_db);
    EXPECT_EQ(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLock() { release(); }
  void release() {
    if (!m_db) return;
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
  }

 private:
  sqlite3* m_db = nullptr;
};

// Registration writes (it redeems the captcha pass), so it waits for a held write lock.
std::string registration() {
  std::string body = R"({"name":"Ada","email":"ada@example.com","password":"secret123",)"
                     R"("password_confirmation":"secret123","website":"","turnstile_token":"x"})";
  return post_head("auth_register", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
}

TEST(HttpServerTest, AnActionWaitingOnTheDatabaseBlocksNeitherReadsNorOtherActions) {
  auto limits = quick_limits();
  limits.action_slots = 2;
  InProcessBackend server(limits);
  WriteLock lock(server.database());
  RawClient writer(server.port());
  writer.send(registration());

  RawClient reader(server.port());
  reader.send(post_head("system_health", ""));
  EXPECT_EQ(reader.read_reply().status, 200);
  EXPECT_EQ(writer.read_reply(50ms).status, 0);  // still waiting

  lock.release();
  EXPECT_EQ(writer.read_reply().status, 422);  // the made-up captcha pass is refused, once it can be checked
}

TEST(HttpServerTest, WithEverySlotTakenRequestsWaitTheirTurnWhileRefusalsStillGoOut) {
  auto limits = quick_limits();
  limits.action_slots = 1;
  InProcessBackend server(limits);
  WriteLock lock(server.database());
  RawClient writer(server.port());
  writer.send(registration());
  // Once the writer holds the one slot, a health check waits for it.
  std::unique_ptr<RawClient> waiting;
  for (int attempt = 0; attempt < 50 && !waiting; ++attempt) {
    auto probe = std::make_unique<RawClient>(server.port());
    probe->send(post_head("system_health", ""));
    if (probe->read_reply(200ms).status == 0) waiting = std::move(probe);
  }
  ASSERT_TRUE(waiting) << "the health check never had to wait";
  RawClient behind(server.port());
  behind.send(post_head("system_health", ""));

  RawClient refused(server.port());
  refused.send(post_head("system_health", "Content-Length: 2000000\r\n"));
  EXPECT_EQ(refused.read_reply().status, 413);

  lock.release();
  EXPECT_EQ(writer.read_reply().status, 422);
  EXPECT_EQ(waiting->read_reply().status, 200);
  EXPECT_EQ(behind.read_reply().status, 200);
}

// The password gate's waiting room is sized to the action slots; a burst far beyond
// it is told the service is busy, with a time to come back, never that it guessed.
TEST(HttpServerTest, APasswordGateThatCannotTakeMoreAnswersBusy) {
  auto limits = quick_limits();
  limits.action_slots = 1;
  InProcessBackend server(limits);
  std::vector<std::unique_ptr<RawClient>> people;
  for (int i = 0; i < 60; ++i) {
    people.push_back(std::make_unique<RawClient>(server.port(), "127.0.5." + std::to_string(1 + i)));
  }
  for (std::size_t i = 0; i < people.size(); ++i) {
    const std::string body =
        nlohmann::json{{"email", "nobody" + std::to_string(i) + "@example.com"}, {"password", "guess1234"}}.dump();
    people[i]->send(post_head("auth_login", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
  }
  int busy = 0, checked = 0;
  for (auto& person : people) {
    auto reply = person->read_reply(30s);
    if (reply.status == 503) {
      ++busy;
      EXPECT_EQ(reply.json, nlohmann::json({{"code", "service_busy"},
                                            {"message",
                                             "The service is busy right now. Please try again in a few "
                                             "seconds."}}));
      EXPECT_EQ(reply.headers["retry-after"], "5");
    } else {
      ++checked;
      EXPECT_EQ(reply.json["code"], "invalid_credentials") << reply.body;
    }
  }
  EXPECT_GT(busy, 0);
  EXPECT_GE(checked, 10);  // the two running and the eight waiting at least
}

// A sign-in the gate could not take was no guess: the address is not charged for it,
// so each client told to come back is heard again, whatever the burst was.
TEST(HttpServerTest, ASignInTheGateCouldNotTakeIsNotCountedAgainstTheAddress) {
  auto limits = quick_limits();
  limits.action_slots = 1;
  InProcessBackend server(limits);
  auto ask = [&](const std::string& source, const std::string& path, const nlohmann::json& body) {
    RawClient client(server.port(), source);
    const std::string text = body.dump();
    client.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(text.size()) +
                "\r\n\r\n" + text);
    return client.read_reply(30s);
  };
  // Sixty guesses at once, each from an address of its own and with a captcha pass,
  // as the address needs one after its third failure.
  auto guess = [&](const std::string& source) {
    auto pass = ask(source, "/captcha/token", nlohmann::json::object());
    return nlohmann::json{
        {"email", "ada@example.com"}, {"password", "guess1234"}, {"turnstile_token", pass.json.value("token", "")}};
  };
  auto address = [](std::size_t i) { return "127.0.6." + std::to_string(1 + i); };
  std::vector<std::unique_ptr<RawClient>> people;
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < 60; ++i) {
    bodies.push_back(guess(address(i)).dump());
    people.push_back(std::make_unique<RawClient>(server.port(), address(i)));
  }
  for (std::size_t i = 0; i < people.size(); ++i) {
    people[i]->send(post_head("auth_login", "Content-Length: " + std::to_string(bodies[i].size()) + "\r\n") +
                    bodies[i]);
  }
  std::vector<std::string> turned_away;
  for (std::size_t i = 0; i < people.size(); ++i) {
    if (people[i]->read_reply(30s).status == 503) turned_away.push_back(address(i));
  }
  ASSERT_GE(turned_away.size(), 5u);  // the gate takes ten: two running, eight waiting
  turned_away.resize(5);
  for (const auto& source : turned_away) {
    SCOPED_TRACE(source);
    auto reply = ask(source, "/api/auth_login", guess(source));
    EXPECT_EQ(reply.status, 422) << reply.body;
  }
}

}  // namespace
}  // namespace velmora::backend::testing
