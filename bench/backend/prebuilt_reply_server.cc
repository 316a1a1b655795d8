// The floor of a kept reply: serves the bytes of one file (a reply taken from the real
// server) as the body of every answer, through the backend's own HTTP layer with the
// backend's action slots, event loops and allocator settings, sending the kept bytes in place
// as the backend sends a kept list. What a list costs beyond this is the action's own work.
//
//   velmora_prebuilt_reply_server FILE
//
// Listens on a free loopback port, prints "PORT <n>" and serves until killed.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/limits.h"
#include "core/memory.h"
#include "httpd/server.h"

namespace {

using namespace velmora::backend;

class PrebuiltReply final : public httpd::Application {
 public:
  explicit PrebuiltReply(std::string body) : m_body(std::make_shared<const std::string>(std::move(body))) {}

  std::size_t body_limit(const httpd::RequestHead&) const override { return kMaxActionBody; }

  httpd::Response respond(const httpd::Request&) override {
    httpd::Response response;
    response.set("Content-Type", "application/json");
    response.set("Cache-Control", "no-store");
    response.set("Vary", "Origin");
    response.shared = m_body;
    return response;
  }

  httpd::Response refusal(httpd::Refusal, const httpd::RequestHead*) const override {
    httpd::Response response;
    response.status = 400;
    response.close = true;
    return response;
  }

 private:
  const std::shared_ptr<const std::string> m_body;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  if (!in) {
    std::cerr << argv[0] << ": cannot read " << argv[1] << "\n";
    return 1;
  }
  // The backend's own allocator settings, which decide whether each reply's copy reuses memory.
  map_large_buffers();
  PrebuiltReply application(body.str());

  // The backend's own sizing (server/backend_server.cc).
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  httpd::Limits limits;
  limits.action_slots = std::clamp(cores * kActionSlotsPerCore, kMinActionSlots, kMaxActionSlots);
  httpd::EventLoops loops(std::clamp(cores * kEventLoopsPerCore, kMinEventLoops, kMaxEventLoops), limits.action_slots);
  httpd::Server server(loops, application, limits);
  auto port = server.listen("127.0.0.1", 0);
  if (!port) {
    std::cerr << argv[0] << ": " << port.error() << "\n";
    return 1;
  }
  std::cout << "PORT " << *port << std::endl;
  loops.start();
  loops.join();
  return 0;
}
