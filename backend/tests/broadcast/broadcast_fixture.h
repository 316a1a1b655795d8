// A broadcaster on a free loopback port and real websocket clients for it.
#pragma once

#include "broadcast/broadcaster.h"
#include "loop_thread.h"
#include "test_socket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace velmora::backend::testing {

inline constexpr char kAppKey[] = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
inline constexpr char kSecret[] = "broadcast-test-secret";

inline std::string app_target(const std::string& key = kAppKey) {
  return "/app/" + key + "?protocol=7&client=js&version=8.4.0&flash=false";
}

// One established client: its socket and the socket id the server gave it.
struct Peer {
  std::unique_ptr<TestSocket> socket;
  std::string id;
};

// The next message as JSON; an empty object (and a test failure) when none comes.
inline nlohmann::json next_json(TestSocket& socket) {
  const auto text = socket.next();
  if (!text) {
    ADD_FAILURE() << "no message arrived";
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(*text);
}

// The next message's raw text; empty (and a test failure) when none comes.
inline std::string next_text(TestSocket& socket) {
  const auto text = socket.next();
  if (!text) ADD_FAILURE() << "no message arrived";
  return text.value_or("");
}

// The authorisation the backend would sign for this socket.
inline std::string auth_for(const std::string& socket_id, const std::string& channel,
                            const std::string& channel_data = "") {
  return std::string(kAppKey) + ":" + channel_signature(kSecret, socket_id, channel, channel_data);
}

inline std::string presence_channel_data(int user_id, const std::string& name, const std::string& role) {
  return nlohmann::json{{"user_id", user_id}, {"user_info", {{"id", user_id}, {"name", name}, {"role", role}}}}.dump();
}

class BroadcastTest : public ::testing::Test {
 protected:
  explicit BroadcastTest(std::chrono::milliseconds activity_timeout = std::chrono::seconds(30))
      : m_broadcaster(m_loop.context(), BroadcastSettings{"127.0.0.1", 0, kAppKey, kSecret, activity_timeout}) {}

  void SetUp() override {
    m_port = m_broadcaster.start();
    m_loop.start();
  }

  // The broadcaster stops on its loop, which then ends before the broadcaster goes.
  void TearDown() override {
    m_loop.run_on([this] { m_broadcaster.stop(); });
    m_loop.finish();
  }

  Broadcaster& broadcaster() { return m_broadcaster; }
  std::uint16_t port() const { return m_port; }

  std::unique_ptr<TestSocket> open(const std::string& target = app_target()) {
    return std::make_unique<TestSocket>(m_port, target);
  }

  // Opens a client and reads its connection_established.
  Peer join() {
    Peer peer{open(), ""};
    const auto hello = next_json(*peer.socket);
    EXPECT_EQ(hello.value("event", ""), "pusher:connection_established");
    peer.id = nlohmann::json::parse(hello.value("data", "{}")).value("socket_id", "");
    return peer;
  }

  static void subscribe(Peer& peer, const std::string& channel) {
    peer.socket->send_text(nlohmann::json{{"event", "pusher:subscribe"}, {"data", {{"channel", channel}}}}.dump());
  }

  static void subscribe_signed(Peer& peer, const std::string& channel, const std::string& channel_data = "") {
    nlohmann::json data = {{"channel", channel}, {"auth", auth_for(peer.id, channel, channel_data)}};
    if (!channel_data.empty()) data["channel_data"] = channel_data;
    peer.socket->send_text(nlohmann::json{{"event", "pusher:subscribe"}, {"data", data}}.dump());
  }

  static void unsubscribe(Peer& peer, const std::string& channel) {
    peer.socket->send_text(nlohmann::json{{"event", "pusher:unsubscribe"}, {"data", {{"channel", channel}}}}.dump());
  }

  // Pings and expects the pong next: everything the server sent this peer
  // before handling the ping has then been read.
  static void expect_nothing_else(Peer& peer) {
    peer.socket->send_text(R"({"event":"pusher:ping","data":{}})");
    EXPECT_EQ(next_text(*peer.socket), R"({"data":{},"event":"pusher:pong"})");
  }

  LoopThread& loop() { return m_loop; }

 private:
  LoopThread m_loop;
  Broadcaster m_broadcaster;
  std::uint16_t m_port = 0;
};

}  // namespace velmora::backend::testing
