// Channel authorisation and live changes: the real server, a websocketpp client on
// the broadcast port, and the workspace actions that publish `changed`.
#include <gtest/gtest.h>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "broadcast/signature.h"
#include "support/backend_process.h"
#include "support/temp_folder.h"

namespace velmora::backend::testing {
namespace {

// The key appears in the path the client connects to and as the part before the colon in every
// authorisation. It is not the signing secret, which read_secret fetches separately.
constexpr const char* kKey = "5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c";

// Reads the secret the server keeps in its data folder, without the line end. This works only for
// a server started with no secret of its own: given one by flag or environment, the server writes
// no such file and the result here is an empty string.
std::string read_secret(const BackendProcess& server) {
  std::ifstream in(server.data_dir() + "/broadcast-secret");
  std::string secret;
  std::getline(in, secret);
  return secret;
}

// Asks the server to sign a channel subscription for one socket. The fields go as a form rather
// than JSON and are joined without percent-encoding, so a test must not pass characters such as &
// or + in them. An empty token leaves the Authorization header out, which is how the signed-out
// case is made.
Reply authorize(const BackendProcess& server, const std::string& token, const std::string& socket_id,
                const std::string& channel) {
  std::map<std::string, std::string> headers = {{"Accept", "application/json"}};
  if (!token.empty()) headers["Authorization"] = "Bearer " + token;
  return server.post_raw("/api/broadcasting/auth", "socket_id=" + socket_id + "&channel_name=" + channel,
                         "application/x-www-form-urlencoded", headers);
}

// A protocol client: connects, keeps every message it gets, and waits for them.
class PusherClient {
 public:
  using Client = websocketpp::client<websocketpp::config::asio_client>;

  // Sets the handlers first, then connects, then starts the thread that runs the network loop.
  // Both handlers run on that thread while the test waits on its own, so whatever they share goes
  // through m_mutex and m_arrived.
  explicit PusherClient(std::uint16_t port) {
    m_client.clear_access_channels(websocketpp::log::alevel::all);
    m_client.clear_error_channels(websocketpp::log::elevel::all);
    m_client.init_asio();
    m_client.set_message_handler([this](websocketpp::connection_hdl, Client::message_ptr message) {
      std::lock_guard lock(m_mutex);
      // Parsing with exceptions off turns a malformed payload into a discarded value instead of
      // throwing on the network thread; wait_for then skips it because it is not an object.
      m_messages.push_back(nlohmann::json::parse(message->get_payload(), nullptr, false));
      m_arrived.notify_all();
    });
    m_client.set_close_handler([this](websocketpp::connection_hdl handle) {
      std::lock_guard lock(m_mutex);
      // This is the code the server sent in its close frame, not the one this client would send.
      m_close_code = m_client.get_con_from_hdl(handle)->get_remote_close_code();
      m_arrived.notify_all();
    });
    websocketpp::lib::error_code ec;
    auto connection = m_client.get_connection(
        "ws://127.0.0.1:" + std::to_string(port) + "/app/" + kKey + "?protocol=7&client=test&version=8.0.0", ec);
    EXPECT_FALSE(ec) << ec.message();
    m_handle = connection->get_handle();
    // This only queues the connection. Nothing is sent until run() starts on the thread below, so
    // no handler can fire before the setup is done.
    m_client.connect(connection);
    m_thread = std::thread([this] { m_client.run(); });
  }

  // The error code overload of close is used because the server may already have closed this
  // connection, and a throw from a destructor would end the process. stop() makes run() return
  // without waiting for the closing handshake, and the join has to come before the members the
  // handlers use are destroyed.
  ~PusherClient() {
    websocketpp::lib::error_code ec;
    m_client.close(m_handle, websocketpp::close::status::normal, "", ec);
    m_client.stop();
    m_thread.join();
  }

  // The connection must be open already, so callers take socket_id() first: its answer proves that
  // the handshake is over.
  void send(const nlohmann::json& message) {
    websocketpp::lib::error_code ec;
    m_client.send(m_handle, message.dump(), websocketpp::frame::opcode::text, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  // The socket id the server gave this connection, or "" (and a test failure).
  std::string socket_id() {
    // This takes the greeting out of the queue, so call it once for each client and keep the
    // result. A second call would wait the full five seconds and fail the test.
    auto established = wait_for("pusher:connection_established");
    EXPECT_TRUE(established.is_object());
    if (!established.is_object()) return "";
    // The data field is a string that itself holds JSON, hence the second parse. The same goes for
    // the data of the other events read in these tests.
    return nlohmann::json::parse(established["data"].get<std::string>())["socket_id"];
  }

  // The code the server closed the connection with, or 0 when it stays open for `timeout`.
  int close_code(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before waiting, so a close that has already happened returns at
    // once, and repeated calls give the same code.
    m_arrived.wait_for(lock, timeout, [this] { return m_close_code != 0; });
    return m_close_code;
  }

  // The next message with this event name (earlier other messages are dropped), or null.
  nlohmann::json wait_for(const std::string& event, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // Messages are consumed in order of arrival, so waiting for a later event throws away the ones
    // before it. A test that needs two events must ask for them in the order the server sends
    // them.
    std::unique_lock lock(m_mutex);
    // One deadline is fixed for the whole call. Unrelated messages wake the wait but do not extend
    // it.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      while (!m_messages.empty()) {
        auto message = m_messages.front();
        m_messages.pop_front();
        // The object check comes first because value() throws on anything else, including the
        // discarded result of a bad payload.
        if (message.is_object() && message.value("event", "") == event) return message;
      }
      // A timeout gives up only with an empty queue. A message that came in just as the deadline
      // passed is still looked at on one more round.
      if (m_arrived.wait_until(lock, deadline) == std::cv_status::timeout && m_messages.empty()) return nullptr;
    }
  }

 private:
  Client m_client;
  websocketpp::connection_hdl m_handle;
  std::thread m_thread;
  // Guards m_messages and m_close_code, which the network thread writes and the test thread reads.
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::deque<nlohmann::json> m_messages;
  // Zero means that no close has been seen yet, and close_code() waits for it to change.
  int m_close_code = 0;
};

// Subscribes the client to the channel with an authorisation for `token`; returns it.
Reply join_channel(const BackendProcess& server, PusherClient& client, const std::string& socket_id,
                   const std::string& token, const std::string& channel) {
  // The signature covers the socket id, so it has to be this client's own. The channel_data string
  // is passed on exactly as received, because it is signed as text and writing it anew could
  // change its bytes.
  auto auth = authorize(server, token, socket_id, channel);
  EXPECT_EQ(auth.status, 200) << auth.raw;
  client.send(
      {{"event", "pusher:subscribe"},
       {"data", {{"channel", channel}, {"auth", auth.body["auth"]}, {"channel_data", auth.body["channel_data"]}}}});
  // Waiting for the confirmation means that a change made after this function returns finds the
  // client already subscribed.
  EXPECT_TRUE(client.wait_for("pusher_internal:subscription_succeeded").is_object());
  return auth;
}

TEST(RealtimeTest, ChannelAuthorisationSignsForMembersOnly) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto eve = server.make_user("Eve", "eve@example.com");
  auto team = make_team(server, ada, "Team");
  std::string channel = "presence-workspace." + std::to_string(team);

  // No connection with this socket id exists. The endpoint signs for any id of the right form, so
  // this test needs no live client.
  auto granted = authorize(server, ada.token, "1234.5678", channel);
  ASSERT_EQ(granted.status, 200) << granted.raw;
  std::string channel_data = granted.body["channel_data"];
  EXPECT_EQ(nlohmann::json::parse(channel_data),
            nlohmann::json({{"user_id", ada.id}, {"user_info", {{"id", ada.id}, {"name", "Ada"}, {"role", "owner"}}}}));
  // The expected value is computed here from the server's own secret, over the exact channel_data
  // string that came back, since a parsed and rewritten copy might differ in key order.
  EXPECT_EQ(granted.body["auth"],
            std::string(kKey) + ":" + channel_signature(read_secret(server), "1234.5678", channel, channel_data));

  struct Case {
    std::string_view name;
    std::string token, socket_id, channel;
    int status;
    std::string message;
  };
  // The bad socket id is the good one without its dot. A workspace that does not exist gets the
  // same status and message as one the user does not belong to, so the answer does not tell which
  // ids are in use.
  const Case refused[] = {
      {"an outsider", eve.token, "1234.5678", channel, 403, "You are not a member of this workspace."},
      {"no token", "", "1234.5678", channel, 401, "Please sign in to continue."},
      {"a bad token", "nope", "1234.5678", channel, 401, "Please sign in to continue."},
      {"a bad socket id", ada.token, "12345678", channel, 422, "The socket id is not valid."},
      {"a private channel", ada.token, "1234.5678", "private-anything", 403, "This channel cannot be joined."},
      {"a workspace that does not exist", ada.token, "1234.5678", "presence-workspace.999", 403,
       "You are not a member of this workspace."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto reply = authorize(server, c.token, c.socket_id, c.channel);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body["message"], c.message);
    // A refusal must not carry a signature beside its error message.
    EXPECT_FALSE(reply.body.contains("auth"));
  }
}

// Connects the client as the user and subscribes it to the channel; returns its socket
// id, or "" (with the test failed) when that does not work.
std::string join_channel(const BackendProcess& server, PusherClient& client, const TestUser& user,
                         const std::string& channel) {
  // Taking the socket id also waits for the connection to be ready. It is returned because a test
  // can pass it along with a change, to keep that change from coming back to this client.
  std::string socket_id = client.socket_id();
  if (socket_id.empty()) return {};
  // The status covers the authorisation only. A subscription that is not confirmed fails the test
  // inside the other overload, but the socket id is still returned.
  return join_channel(server, client, socket_id, user.token, channel).status == 200 ? socket_id : std::string();
}

TEST(RealtimeTest, TheSigningSecretComesFromAFileOrTheEnvironment) {
  std::string file = (make_temp_folder("velmora-secret-test") / "broadcast.secret").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before a
  // server reads it. The line end is written on purpose: the expected secret does not have it, so
  // the server must strip it.
  std::ofstream(file) << "secret from a file\n";
  struct Case {
    std::string_view name;
    std::vector<std::string> flags;
    const char* environment;
    std::string want;
  };
  const Case cases[] = {
      {"a file", {"--broadcast-secret-file", file}, nullptr, "secret from a file"},
      {"the environment", {}, "secret from the environment", "secret from the environment"},
      {"a file before the environment",
       {"--broadcast-secret-file", file},
       "secret from the environment",
       "secret from a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server process inherits the variable when it starts, so it is set just before and
    // cleared straight after. Left set, it would reach the servers of later cases and tests.
    if (c.environment) setenv("VELMORA_BROADCAST_SECRET", c.environment, 1);
    BackendProcess server(c.flags);
    unsetenv("VELMORA_BROADCAST_SECRET");
    auto ada = server.make_user("Ada", "ada@example.com");
    std::string channel = "presence-workspace." + std::to_string(make_team(server, ada, "Team"));
    auto granted = authorize(server, ada.token, "1234.5678", channel);
    ASSERT_EQ(granted.status, 200) << granted.raw;
    // The secret is not shown in any reply, so the test proves which one is in use by computing
    // the signature with the expected one and comparing.
    EXPECT_EQ(granted.body["auth"],
              std::string(kKey) + ":" +
                  channel_signature(c.want, "1234.5678", channel, granted.body["channel_data"].get<std::string>()));
    // A server that was given its secret must not also create one in its data folder.
    EXPECT_FALSE(std::ifstream(server.data_dir() + "/broadcast-secret").good());
  }
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

TEST(RealtimeTest, MembersReceiveChangesButNotTheirOwn) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto bob = server.make_user("Bob", "bob@example.com");
  auto team = make_team(server, ada, "Team");
  // Bob is an admin because he has to be allowed to rename the workspace below.
  add_member(server, ada, team, bob, "admin");
  std::string channel = "presence-workspace." + std::to_string(team);

  PusherClient client(server.broadcast_port());
  auto socket_id = join_channel(server, client, bob, channel);
  ASSERT_FALSE(socket_id.empty());

  // Bob's own change, sent with his socket id, does not come back to him...
  ASSERT_EQ(server.post("workspace_store", {{"id", team}, {"name", "By Bob"}}, bob.token, socket_id).status, 200);
  // ...while Ada's next change does, and it is the first one he sees.
  ASSERT_EQ(server.post("workspace_store", {{"id", team}, {"name", "By Ada"}}, ada.token).status, 200);
  // wait_for returns the oldest change in the queue. Had Bob's own rename been sent to him, it
  // would come first and the name in the payload would be "By Bob".
  auto changed = client.wait_for("changed");
  ASSERT_TRUE(changed.is_object());
  EXPECT_EQ(changed["channel"], channel);
  auto payload = nlohmann::json::parse(changed["data"].get<std::string>());
  EXPECT_EQ(payload, nlohmann::json({{"kind", "workspace"},
                                     {"action", "updated"},
                                     {"id", team},
                                     {"name", "By Ada"},
                                     {"by", {{"id", ada.id}, {"name", "Ada"}}}}));

  // A deleted workspace's channel ends after its last news: its id may come back.
  ASSERT_EQ(server.post("workspace_delete", {{"id", team}}, ada.token).status, 200);
  // The news of the deletion has to arrive before the close; sent the other way round, it would
  // not reach the members.
  auto deleted = nlohmann::json::parse(client.wait_for("changed")["data"].get<std::string>());
  EXPECT_EQ(deleted["kind"], "workspace");
  EXPECT_EQ(deleted["action"], "deleted");
  EXPECT_EQ(client.close_code(), 4200);
}

// What Bob gets when he asks for the channel again: 403, 401, or 200 with his new role.
TEST(RealtimeTest, LosingAccessEndsTheLiveChannelAtOnce) {
  enum class Then { Refused, Unauthenticated, Editor };
  struct Case {
    std::string_view name;
    std::function<void(const BackendProcess&, const TestUser& ada, const TestUser& bob, std::int64_t team,
                       const std::string& bob_socket)>
        act;
    bool bob_hears_it;          // Bob's socket gets the change event before it is closed
    Then then;                  // what asking for the channel again gives
    bool channel_ends = false;  // the whole channel ends, Ada's socket with it
  };
  // Checks the status and prints the reply on failure, so that an action that did not work is not
  // mistaken for one that failed to close the socket.
  auto post_ok = [](const Reply& reply) { EXPECT_EQ(reply.status, 200) << reply.raw; };
  const Case cases[] = {
      {"removed by an admin",
       [&](auto& server, auto& ada, auto& bob, auto team, auto&) {
         post_ok(server.post("workspace_member_remove", {{"workspace_id", team}, {"user_id", bob.id}}, ada.token));
       },
       true, Then::Refused},
      {"leaving",
       [&](auto& server, auto&, auto& bob, auto team, auto& socket) {
         // Bob sends his own socket id with this change, so the news goes to the others and not to
         // him, and the case does not expect him to hear it.
         post_ok(server.post("workspace_member_leave", {{"workspace_id", team}}, bob.token, socket));
       },
       false, Then::Refused},
      {"another role",
       [&](auto& server, auto& ada, auto& bob, auto team, auto&) {
         // Bob keeps his membership here, yet his socket is closed all the same: the role is part
         // of the signed channel_data, so he has to join again to carry the new one.
         post_ok(server.post("workspace_member_role", {{"workspace_id", team}, {"user_id", bob.id}, {"role", "editor"}},
                             ada.token));
       },
       true, Then::Editor},
      {"signing out",
       [&](auto& server, auto&, auto& bob, auto, auto&) { post_ok(server.post("auth_logout", {}, bob.token)); }, false,
       Then::Unauthenticated},
      {"a password reset",
       [&](auto& server, auto&, auto& bob, auto, auto&) {
         // The reset takes the whole path a user would: ask for the mail, take the token from the
         // link in it, then set the new password. Bob's old session token is kept, and must be
         // refused afterwards.
         post_ok(
             server.post("auth_forgot_password", {{"email", bob.email}, {"turnstile_token", server.captcha_pass()}}));
         auto q = query_of(server.last_link(bob.email, "reset-password"));
         post_ok(server.post("auth_reset_password", {{"email", bob.email},
                                                     {"token", q["token"]},
                                                     {"password", "another123"},
                                                     {"password_confirmation", "another123"}}));
       },
       false, Then::Unauthenticated},
      {"blocked by a super-administrator",
       [&](auto& server, auto& ada, auto& bob, auto, auto&) {
         // This needs Ada's promotion below, since owning the workspace does not let her block
         // accounts.
         post_ok(server.post("admin_user_status", {{"user_id", bob.id}, {"is_active", false}}, ada.token));
       },
       false, Then::Unauthenticated},
      {"the workspace deleted",
       [&](auto& server, auto& ada, auto&, auto team, auto&) {
         post_ok(server.post("workspace_delete", {{"id", team}}, ada.token));
       },
       true, Then::Refused, true},
  };
  // One server serves all the cases. Each round makes a new Bob and a new team, because a case may
  // leave its Bob blocked or its team deleted.
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  // Ada may block accounts too: the promote step works on the running server's folder.
  std::string promote = std::string("'") + VELMORA_BACKEND_PATH + "' promote ada@example.com --data-dir '" +
                        server.data_dir() + "' >/dev/null 2>&1";
  // Without the promotion, the case that blocks Bob would fail much later and for an unclear
  // reason, so the test stops here.
  ASSERT_EQ(std::system(promote.c_str()), 0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bob = server.make_user("Bob", "bob" + std::to_string(++n) + "@example.com");
    auto team = make_team(server, ada, "Team " + std::to_string(n));
    add_member(server, ada, team, bob, "viewer");
    std::string channel = "presence-workspace." + std::to_string(team);
    // Ada joins before Bob so that her socket is told of his arrival and, later, of his removal.
    PusherClient ada_client(server.broadcast_port());
    join_channel(server, ada_client, ada_client.socket_id(), ada.token, channel);
    PusherClient bob_client(server.broadcast_port());
    std::string bob_socket = bob_client.socket_id();
    // This authorisation is kept so that it can be tried again from another socket after Bob has
    // lost his access.
    auto old_auth = join_channel(server, bob_client, bob_socket, bob.token, channel);
    EXPECT_TRUE(ada_client.wait_for("pusher_internal:member_added").is_object());

    c.act(server, ada, bob, team, bob_socket);
    // The change is awaited before the close code is read. Where the flag is false this check is
    // skipped; the loop does not assert that Bob heard nothing.
    if (c.bob_hears_it) {
      EXPECT_TRUE(bob_client.wait_for("changed").is_object());
    }
    EXPECT_EQ(bob_client.close_code(), 4200);
    if (c.channel_ends) {
      EXPECT_EQ(ada_client.close_code(), 4200);
    } else {
      // Ada's socket stays open when only Bob loses access, and she is told that he is gone.
      auto removed = ada_client.wait_for("pusher_internal:member_removed");
      ASSERT_TRUE(removed.is_object());
      // The user id is a string in this event, while the signed channel_data holds it as a number.
      EXPECT_EQ(nlohmann::json::parse(removed["data"].get<std::string>())["user_id"], std::to_string(bob.id));
    }

    // The client comes back under a new socket id: the old authorisation does not fit it...
    PusherClient again(server.broadcast_port());
    std::string new_socket = again.socket_id();
    // The signature was made for bob_socket, so sending it from new_socket must fail even though
    // the channel and the data are unchanged. Otherwise a removed member could rejoin with an
    // authorisation kept from before.
    again.send(
        {{"event", "pusher:subscribe"},
         {"data",
          {{"channel", channel}, {"auth", old_auth.body["auth"]}, {"channel_data", old_auth.body["channel_data"]}}}});
    EXPECT_TRUE(again.wait_for("pusher:subscription_error").is_object());
    // ...and asking afresh is checked afresh.
    auto fresh = authorize(server, bob.token, new_socket, channel);
    switch (c.then) {
      case Then::Refused:
        EXPECT_EQ(fresh.status, 403);
        break;
      case Then::Unauthenticated:
        EXPECT_EQ(fresh.status, 401);
        break;
      case Then::Editor:
        ASSERT_EQ(fresh.status, 200);
        // Bob joined as a viewer, so finding editor here shows that the role is read again and not
        // remembered from the first authorisation.
        EXPECT_EQ(nlohmann::json::parse(fresh.body["channel_data"].get<std::string>())["user_info"]["role"], "editor");
        break;
    }
  }
}

TEST(RealtimeTest, CollectionAndItemChangesCarryIdNameAndVersion) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto bob = server.make_user("Bob", "bob@example.com");
  auto team = make_team(server, ada, "Team");
  add_member(server, ada, team, bob, "viewer");
  std::string channel = "presence-workspace." + std::to_string(team);

  PusherClient client(server.broadcast_port());
  ASSERT_FALSE(join_channel(server, client, bob, channel).empty());
  // Reads the next change in full. When none comes within five seconds, get() throws on the
  // missing data and the test ends there.
  auto next = [&] { return nlohmann::json::parse(client.wait_for("changed")["data"].get<std::string>()); };
  nlohmann::json by = {{"id", ada.id}, {"name", "Ada"}};

  auto collection = server.post("collection_store", {{"workspace_id", team}, {"name", "Shop"}}, ada.token);
  auto collection_id = collection.body["data"]["id"].get<std::int64_t>();
  EXPECT_EQ(next(), nlohmann::json({{"kind", "collection"},
                                    {"action", "created"},
                                    {"id", collection_id},
                                    {"name", "Shop"},
                                    {"version", 1},
                                    {"by", by}}));
  auto item = server.post(
      "collection_item_store",
      {{"collection_id", collection_id}, {"type", "request"}, {"name", "Ping"}, {"request", {{"method", "GET"}}}},
      ada.token);
  auto item_id = item.body["data"]["id"].get<std::int64_t>();
  EXPECT_EQ(
      next(),
      nlohmann::json(
          {{"kind", "item"}, {"action", "created"}, {"id", item_id}, {"name", "Ping"}, {"version", 1}, {"by", by}}));
  // No version is sent, so force lets the save through without one. The version goes from 1 to 2,
  // and the later events carry the new name.
  server.post("collection_item_store", {{"id", item_id}, {"name", "Pong"}, {"force", true}}, ada.token);
  EXPECT_EQ(
      next(),
      nlohmann::json(
          {{"kind", "item"}, {"action", "updated"}, {"id", item_id}, {"name", "Pong"}, {"version", 2}, {"by", by}}));
  // A move changes where the item stands but not its content, so the version stays at 2.
  server.post("collection_item_move",
              {{"id", item_id}, {"collection_id", collection_id}, {"parent_id", nullptr}, {"position", 0}}, ada.token);
  EXPECT_EQ(
      next(),
      nlohmann::json(
          {{"kind", "item"}, {"action", "moved"}, {"id", item_id}, {"name", "Pong"}, {"version", 2}, {"by", by}}));
  // The item is gone once the event goes out, yet the event still carries its last name and
  // version.
  server.post("collection_item_delete", {{"id", item_id}}, ada.token);
  EXPECT_EQ(
      next(),
      nlohmann::json(
          {{"kind", "item"}, {"action", "deleted"}, {"id", item_id}, {"name", "Pong"}, {"version", 2}, {"by", by}}));
  server.post("collection_delete", {{"id", collection_id}}, ada.token);
  EXPECT_EQ(next()["action"], "deleted");
  // Each action above gave one event, read in order, so an extra one in between would have broken
  // the next comparison. This short wait catches an extra one after the last.
  EXPECT_TRUE(client.wait_for("changed", std::chrono::milliseconds(300)).is_null());
}

TEST(RealtimeTest, SharedEnvironmentChangesAreAnnouncedAndOwnValuesAreNot) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto bob = server.make_user("Bob", "bob@example.com");
  auto team = make_team(server, ada, "Team");
  add_member(server, ada, team, bob, "viewer");
  PusherClient client(server.broadcast_port());
  ASSERT_FALSE(join_channel(server, client, bob, "presence-workspace." + std::to_string(team)).empty());

  // Unlike a direct parse, this gives null when no change comes, so the comparison below reports
  // the missing event instead of an exception.
  auto next_change = [&] {
    auto changed = client.wait_for("changed");
    return changed.is_object() ? nlohmann::json::parse(changed["data"].get<std::string>()) : nlohmann::json();
  };
  const nlohmann::json by = {{"id", ada.id}, {"name", "Ada"}};
  auto created = server.post("environment_store", {{"workspace_id", team}, {"name", "Dev"}}, ada.token);
  ASSERT_EQ(created.status, 200) << created.raw;
  std::int64_t id = created.body["data"]["id"];
  // A member's own values and choice are nobody else's business: the next event Bob sees is the save.
  ASSERT_EQ(
      server.post("environment_current_store", {{"id", id}, {"values", nlohmann::json::object()}}, ada.token).status,
      200);
  ASSERT_EQ(server.post("environment_select", {{"workspace_id", team}, {"environment_id", id}}, ada.token).status, 200);
  // The version sent is the one the environment has after its creation. The save matches it and
  // raises it to 2, as the expected events show.
  ASSERT_EQ(server.post("environment_store", {{"id", id}, {"name", "Development"}, {"version", 1}}, ada.token).status,
            200);
  ASSERT_EQ(server.post("environment_delete", {{"id", id}}, ada.token).status, 200);
  // All the actions are finished before the first event is read, and the client's queue holds the
  // events until then. Had one of the private changes been announced, it would stand second and
  // fail against the update.
  const nlohmann::json expected[] = {
      {{"kind", "environment"}, {"action", "created"}, {"id", id}, {"name", "Dev"}, {"version", 1}, {"by", by}},
      {{"kind", "environment"}, {"action", "updated"}, {"id", id}, {"name", "Development"}, {"version", 2}, {"by", by}},
      {{"kind", "environment"}, {"action", "deleted"}, {"id", id}, {"name", "Development"}, {"version", 2}, {"by", by}},
  };
  for (const auto& want : expected) EXPECT_EQ(next_change(), want);
  EXPECT_TRUE(client.wait_for("changed", std::chrono::milliseconds(300)).is_null());
}

TEST(RealtimeTest, APublicPageReadsAgainWhenAValueItHoldsBecomesSecret) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto team = make_team(server, ada, "Team");
  // Runs an action as Ada and gives back its data. A failure is reported with the action's name
  // but does not stop the test.
  auto ok = [&](const std::string& action, const nlohmann::json& body) {
    auto reply = server.post(action, body, ada.token);
    EXPECT_EQ(reply.status, 200) << action << ": " << reply.raw;
    return reply.body["data"];
  };
  auto variable = [](const std::string& key, const std::string& value, const std::string& type) {
    return nlohmann::json{{"key", key}, {"value", value}, {"type", type}, {"enabled", true}, {"description", ""}};
  };
  std::int64_t collection = ok("collection_store", {{"workspace_id", team}, {"name", "Shop"}})["id"];
  std::int64_t item =
      ok("collection_item_store", {{"collection_id", collection},
                                   {"parent_id", nullptr},
                                   {"type", "request"},
                                   {"name", "Ping"},
                                   {"request", {{"method", "GET"}, {"url", "https://api.example.com/"}}}})["id"];
  // The body holds the three values that the steps below turn into secrets one by one, so a single
  // text shows what is masked at each point.
  ok("example_store", {{"item_id", item},
                       {"name", "Echo"},
                       {"status", 200},
                       {"content_type", "text/plain"},
                       {"headers", nlohmann::json::array()},
                       {"body", "key late-key-789, token rotated-tok-1, session script-sess-3"}});
  // The values sit in an environment the page does not show.
  auto staging = ok("environment_store", {{"workspace_id", team},
                                          {"name", "Staging"},
                                          {"variables",
                                           {variable("key", "late-key-789", "default"), variable("token", "", "secret"),
                                            variable("session", "", "secret")}}});
  // At the start key is an ordinary variable, and token and session are secret but empty. An empty
  // value masks nothing, so none of the three texts is hidden yet.
  std::int64_t staging_id = staging["id"];
  std::int64_t plain_id = ok(
      "environment_store",
      {{"workspace_id", team}, {"name", "Plain"}, {"variables", {variable("host", "a.example.com", "default")}}})["id"];
  std::int64_t shown_id =
      ok("environment_store",
         {{"workspace_id", team}, {"name", "Shown"}, {"variables", {variable("region", "eu", "default")}}})["id"];
  ok("docs_publish", {{"collection_id", collection}, {"environment_id", shown_id}});
  std::string token = ok("docs_data", {{"collection_id", collection}})["published"]["token"];
  // Reads the page as a visitor would, without a session token, and returns the body of the one
  // example.
  auto shown = [&] {
    auto page = server.post("docs_public", {{"token", token}});
    EXPECT_EQ(page.status, 200) << page.raw;
    return page.body["data"]["items"][0]["examples"][0]["body"].get<std::string>();
  };
  // The starting point must show all three values; without it, a page that masked everything from
  // the beginning could pass unnoticed.
  ASSERT_EQ(shown(), "key late-key-789, token rotated-tok-1, session script-sess-3");

  PusherClient reader(server.broadcast_port());
  // The socket id itself is not used: this channel takes no signature. The call waits until the
  // connection can send.
  ASSERT_FALSE(reader.socket_id().empty());
  reader.send({{"event", "pusher:subscribe"}, {"data", {{"channel", "docs." + token}}}});
  ASSERT_TRUE(reader.wait_for("pusher_internal:subscription_succeeded").is_object());

  // Changes that leave every secret value as it was do not disturb the page's readers.
  ok("environment_store", {{"id", plain_id}, {"name", "Plainer"}, {"force", true}});
  // key is not secret yet, so a member's own value for it changes nothing that the page has to
  // hide.
  ok("environment_current_store", {{"id", staging_id}, {"values", {{"key", "own-value"}}}});
  EXPECT_TRUE(reader.wait_for("changed", std::chrono::milliseconds(300)).is_null());

  struct Step {
    std::string name;
    std::function<void()> change;
    std::string want;
  };
  // The steps build on one another: each expected text keeps the masks of the steps before it,
  // until the deletion lifts all three. Their order cannot be changed.
  const Step steps[] = {
      {"a variable made secret",
       [&] {
         // The whole list is sent, with the two empty secrets repeated and only the type of key
         // changed. Its value was public on the page until this moment.
         ok("environment_store", {{"id", staging_id},
                                  {"variables",
                                   {variable("key", "late-key-789", "secret"), variable("token", "", "secret"),
                                    variable("session", "", "secret")}},
                                  {"force", true}});
       },
       "key ••••••, token rotated-tok-1, session script-sess-3"},
      {"a member's current value of a secret variable",
       [&] {
         // The value belongs to one member and is not shared, but it is masked for every reader of
         // the page all the same.
         ok("environment_current_store", {{"id", staging_id}, {"values", {{"token", "rotated-tok-1"}}}});
       },
       "key ••••••, token ••••••, session script-sess-3"},
      {"a script writing a current value of a secret variable",
       [&] {
         ok("environment_script_values",
            {{"workspace_id", team}, {"environment_id", staging_id}, {"set", {{"session", "script-sess-3"}}}});
       },
       "key ••••••, token ••••••, session ••••••"},
      // Deleted, they are no secrets of the workspace any more.
      {"the environment deleted",
       [&] {
         ok("environment_delete", {{"id", staging_id}});
       },
       "key late-key-789, token rotated-tok-1, session script-sess-3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // The page is read only after the event, as a real reader's page would do it, so the new text
    // must be in place by the time the event goes out.
    EXPECT_TRUE(reader.wait_for("changed").is_object());
    EXPECT_EQ(shown(), step.want);
  }

  // The environment the page shows, deleted: the page reads again and shows the globals only.
  auto variables = [&] { return server.post("docs_public", {{"token", token}}).body["data"]["variables"]; };
  // Only the variables of the chosen environment are listed; those of Staging and Plain do not
  // appear, even though the page's texts are masked with secrets from Staging.
  ASSERT_EQ(variables(), nlohmann::json::parse(R"([{"key":"region","value":"eu"}])"));
  ok("environment_delete", {{"id", shown_id}});
  EXPECT_TRUE(reader.wait_for("changed").is_object());
  // This workspace has no global variables, so the list becomes empty, and the page itself still
  // answers.
  EXPECT_EQ(variables(), nlohmann::json::array());
}

}  // namespace
}  // namespace velmora::backend::testing
