// The process's descriptors shared out among its listeners: on a server allowed few
// descriptors, a flood of websockets fills the broadcast share and no more, and the
// API still answers every call.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/backend_process.h"
#include "support/raw_client.h"

namespace velmora::backend::testing {
namespace {

constexpr std::uint64_t kDescriptors = 512;

std::string upgrade_request() {
  return "GET /app/5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c?protocol=7 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

TEST(DescriptorBudgetTest, TheApiAnswersWhileWebsocketsFillTheirShare) {
  BackendProcess server({}, kDescriptors);
  // More websockets than the process has descriptors, from addresses below their own cap.
  std::vector<std::unique_ptr<RawClient>> websockets;
  int refused = 0;
  int unanswered = 0;  // in a row: the server is out of descriptors
  for (std::uint64_t i = 0; i < kDescriptors + 100 && unanswered < 3; ++i) {
    auto client = std::make_unique<RawClient>(server.broadcast_port(), "127.0.2." + std::to_string(1 + i / 50));
    client->send(upgrade_request());
    auto reply = client->read_reply(std::chrono::seconds(2));
    unanswered = reply.status == 0 ? unanswered + 1 : 0;
    if (reply.status == 101) {
      websockets.push_back(std::move(client));
    } else if (reply.status == 503) {
      ++refused;
      EXPECT_EQ(reply.body, "The broadcast service has too many connections open. Please try again soon.\n");
    }
  }
  EXPECT_GT(websockets.size(), 0u);
  EXPECT_GT(refused, 0);
  EXPECT_LT(websockets.size(), kDescriptors / 2);

  // Every call is answered, on connections of its own that stay open.
  std::vector<std::unique_ptr<RawClient>> calls;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    calls.push_back(std::make_unique<RawClient>(server.port(), "127.0.3.1"));
    calls.back()->send("POST /api/system_health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    auto reply = calls.back()->read_reply(std::chrono::seconds(5));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["data"]["database"], "ok");
  }
}

}  // namespace
}  // namespace velmora::backend::testing
