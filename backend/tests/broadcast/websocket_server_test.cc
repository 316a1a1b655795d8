// The websocket listener's connection caps: per client address and in total, each
// refusal answered 503 with its sentence before the connection ends.
#include "broadcast_fixture.h"

#include <memory>
#include <vector>

#include "support/raw_client.h"

namespace velmora::backend::testing {
namespace {

using namespace std::chrono_literals;

// Opens raw websocket handshakes one after another against a live broadcaster and checks where it
// starts to refuse them. The broadcaster is given port 0 and reports the port it got, which is
// what the clients dial once the loop thread runs. Clients are kept in one shared list, so the
// counts build up from case to case and the order of the cases matters.
std::string upgrade_request() {
  return "GET " + app_target() +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

TEST(WebsocketServerTest, ConnectionsAreCappedPerAddressAndInAll) {
  LoopThread loop;
  BroadcastSettings settings{"127.0.0.1", 0, kAppKey, kSecret};
  settings.max_connections = 4;
  settings.max_connections_per_address = 2;
  Broadcaster broadcaster(loop.context(), settings);
  const std::uint16_t port = broadcaster.start();
  loop.start();

  // A client keeps its place while it stays in this list. Two from the first address and two from
  // the second fill the total of 4, so the third address is refused although it has none open.
  std::vector<std::unique_ptr<RawClient>> open;
  auto connect = [&](const std::string& source) {
    open.push_back(std::make_unique<RawClient>(port, source));
    open.back()->send(upgrade_request());
    return open.back()->read_reply();
  };
  struct Case {
    std::string_view name;
    std::string source;
    int status;
    std::string_view body;
  };
  const Case cases[] = {
      {"first of an address", "127.0.0.1", 101, ""},
      {"second of an address", "127.0.0.1", 101, ""},
      {"third of an address", "127.0.0.1", 503,
       "Too many broadcast connections are open from your address. Close some and try again.\n"},
      {"another address", "127.0.0.2", 101, ""},
      {"another address, at the total", "127.0.0.2", 101, ""},
      {"over the total", "127.0.0.3", 503,
       "The broadcast service has too many connections open. Please try again soon.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawReply reply = connect(c.source);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 503) {
      EXPECT_EQ(reply.body, c.body);
      EXPECT_EQ(reply.headers["retry-after"], "5");
      EXPECT_TRUE(open.back()->closed_by_server());
    }
  }

  // A websocket that ends gives its place back.
  open.erase(open.begin());
  int status = 0;
  // The server may notice the closed socket a little later, so a refusal is tried again, up to 50
  // times, until a 101 comes.
  for (int attempt = 0; attempt < 50 && status != 101; ++attempt) status = connect("127.0.0.3").status;
  EXPECT_EQ(status, 101);

  loop.run_on([&] { broadcaster.stop(); });
  loop.finish();
}

}  // namespace
}  // namespace velmora::backend::testing
