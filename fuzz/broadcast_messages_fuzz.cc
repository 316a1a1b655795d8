// A browser's websocket to the broadcast service: the input's first line is the address it
// opens, each further line one text message it sends, on two connections in turn. Every
// frame the service sends back is JSON a client can read, whatever it was sent.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "broadcast/channel_hub.h"

namespace {

using namespace velmora::backend;

class CheckedOutbox final : public Outbox {
 public:
  void send(ConnectionId, const std::string& frame) override {
    if (!nlohmann::json::accept(frame)) std::abort();
  }
  void close(ConnectionId, std::uint16_t, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckedOutbox outbox;
  ChannelHub hub({"app-key", "app-secret", std::chrono::seconds(30)}, outbox);
  const auto now = ChannelHub::Clock::now();
  const std::size_t line_end = input.find('\n');
  const std::string_view target = input.substr(0, line_end);
  hub.opened(1, target, now);
  hub.opened(2, "/app/app-key?protocol=7", now);
  input = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
  for (ConnectionId id = 1; !input.empty(); id = 3 - id) {
    const std::size_t end = input.find('\n');
    hub.received(id, input.substr(0, end), Payload::Text, now);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  hub.publish("presence-room", "client-event", "{\"x\":1}", "");
  hub.sweep(now + std::chrono::minutes(1));
  hub.closed(1);
  hub.closed(2);
  return 0;
}
