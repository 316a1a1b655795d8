// Replies whose body is partly shared bytes kept elsewhere: the client reads the three
// pieces as one body with its exact length, large or empty, and a bodiless status sends none.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "httpd/server.h"
#include "support/raw_client.h"

namespace velmora::backend::testing {
namespace {

// The kept bytes: larger than a socket's buffers, so the write goes out in several parts.
std::string kept_bytes() {
  // Numbered items make a lost, repeated or swapped stretch change the content, not just the
  // length. Each ends in a comma, so "[" + kept + "0]" forms a complete JSON array.
  std::string kept;
  for (int i = 0; kept.size() < 3 * 1024 * 1024; ++i) kept += "\"item " + std::to_string(i) + "\",";
  return kept;
}

// Chooses by path which of body, shared and tail are filled, so one server shows the mixes side by
// side.
class KeptApplication final : public httpd::Application {
 public:
  std::size_t body_limit(const httpd::RequestHead&) const override { return 1024; }

  httpd::Response respond(const httpd::Request& request) override {
    httpd::Response response;
    if (request.path == "/kept") {
      response.body = "[";
      response.shared = m_kept;
      response.tail = "0]";
    } else if (request.path == "/none-kept") {
      response.body = "[";
      response.tail = "]";
    } else if (request.path == "/only-kept") {
      response.shared = m_kept;
    } else {
      // Any other path lands here. Both pieces are set although a 204 carries no content, so the
      // test can see that the server drops them.
      response.status = 204;
      response.body = "[";
      response.shared = m_kept;
    }
    return response;
  }

  httpd::Response refusal(httpd::Refusal, const httpd::RequestHead*) const override {
    httpd::Response response;
    response.status = 400;
    response.close = true;
    return response;
  }

  // Copying the pointer into a reply shares the one string instead of its 3 MiB, and const keeps
  // replies from changing it.
  const std::shared_ptr<const std::string> m_kept = std::make_shared<const std::string>(kept_bytes());
};

TEST(SharedBodyTest, HeadKeptBytesAndTailArriveAsOneBodyOfTheirLength) {
  httpd::EventLoops loops(1, 1);
  KeptApplication application;
  httpd::Limits limits;
  limits.action_slots = 1;
  httpd::Server server(loops, application, limits);
  // Port 0 lets the system pick a free port, and the client connects to the one handed back.
  auto port = server.listen("127.0.0.1", 0);
  ASSERT_TRUE(port);
  loops.start();

  struct Case {
    const char* path;
    int status;
    std::string body;
  };
  const std::string& kept = *application.m_kept;
  // One client makes all five requests. The last repeats /kept right after the 204, so stray bytes
  // behind that reply would disturb the next read.
  RawClient client(*port);
  for (const auto& c :
       {Case{"/kept", 200, "[" + kept + "0]"}, Case{"/none-kept", 200, "[]"}, Case{"/only-kept", 200, kept},
        Case{"/no-content", 204, ""}, Case{"/kept", 200, "[" + kept + "0]"}}) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(client.send("GET " + std::string(c.path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    auto reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.size(), c.body.size());
    // A plain comparison under EXPECT_TRUE keeps a failure from printing megabytes; the size check
    // above gives the readable hint.
    EXPECT_TRUE(reply.body == c.body);
    if (c.status == 204) {
      EXPECT_FALSE(reply.headers.contains("content-length"));
    } else {
      EXPECT_EQ(reply.headers["content-length"], std::to_string(c.body.size()));
    }
  }

  server.stop();
  loops.finish();
  loops.join();
}

}  // namespace
}  // namespace velmora::backend::testing
