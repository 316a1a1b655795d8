// Connections sharing one event loop with a slow action: a spare thread joins the loop so
// they are still answered, and the loops end cleanly with actions still held.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "httpd/server.h"
#include "support/raw_client.h"

namespace velmora::backend::testing {
namespace {

using namespace std::chrono_literals;

// Answers /slow only once released, everything else at once.
class HeldApplication final : public httpd::Application {
 public:
  std::size_t body_limit(const httpd::RequestHead&) const override { return 1024; }

  httpd::Response respond(const httpd::Request& request) override {
    if (request.path == "/slow") {
      std::unique_lock lock(m_mutex);
      m_held = true;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return m_released; });
    }
    httpd::Response response;
    response.body = request.path;
    return response;
  }

  httpd::Response refusal(httpd::Refusal, const httpd::RequestHead*) const override {
    httpd::Response response;
    response.status = 400;
    response.close = true;
    return response;
  }

  void wait_until_held() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_held; });
  }

  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
};

std::string get(std::string_view path) { return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

TEST(EventLoopsTest, ASlowActionHoldsUpNoOtherConnectionOfItsLoop) {
  struct Case {
    const char* name;
    std::size_t spares;
    int fast_status;  // within the wait below, while the slow action is held
  };
  for (const auto& c : {Case{"a spare joins the loop", 1, 200}, Case{"no spare to join it", 0, 0}}) {
    SCOPED_TRACE(c.name);
    httpd::EventLoops loops(1, c.spares);
    HeldApplication application;
    httpd::Limits limits;
    limits.action_slots = 4;
    httpd::Server server(loops, application, limits);
    auto port = server.listen("127.0.0.1", 0);
    ASSERT_TRUE(port);
    loops.start();

    RawClient slow(*port);
    slow.send(get("/slow"));
    application.wait_until_held();
    RawClient fast(*port);
    fast.send(get("/fast"));
    auto reply = fast.read_reply(c.spares ? 5s : 300ms);
    EXPECT_EQ(reply.status, c.fast_status);
    if (reply.status == 200) {
      EXPECT_EQ(reply.body, "/fast");
    }

    application.release();
    EXPECT_EQ(slow.read_reply().body, "/slow");
    if (c.fast_status == 0) {
      EXPECT_EQ(fast.read_reply().body, "/fast");  // answered once the loop's own thread is free
    }
    // Served on by its own thread once the spare has left again.
    RawClient after(*port);
    after.send(get("/after"));
    EXPECT_EQ(after.read_reply().body, "/after");

    server.stop();
    loops.finish();
    loops.join();
  }
}

}  // namespace
}  // namespace velmora::backend::testing
