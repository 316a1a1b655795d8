// Taking access away: the sockets that held it are closed with 4200 so their client
// reconnects under a new socket id and must ask for its authorisations again.
#include "broadcast_fixture.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

// Members join one presence channel over real sockets, then the broadcaster ends a member, a
// channel or a tag. Sockets that lose access must see close code 4200, while the others stay open
// and hear at most that a member left. Messages are read in arrival order, so each test reads what
// it expects before checking that nothing else came.
constexpr char kChannel[] = "presence-workspace.5";
// Compared as raw text, so key order counts. The id is the string "12" although the client
// subscribed with the number 12.
constexpr char kRemovedBob[] =
    R"({"channel":"presence-workspace.5","data":"{\"user_id\":\"12\"}","event":"pusher_internal:member_removed"})";

class AccessTest : public BroadcastTest {
 protected:
  // Reads the subscription reply too, so the caller's next read starts with later news.
  Peer member(int user_id, const std::string& name) {
    Peer peer = join();
    subscribe_signed(peer, kChannel, presence_channel_data(user_id, name, "editor"));
    EXPECT_EQ(next_json(*peer.socket)["event"], "pusher_internal:subscription_succeeded");
    return peer;
  }

  static void expect_reconnect(Peer& peer) {
    const auto closed = peer.socket->closed();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->code, 4200);
    EXPECT_EQ(closed->reason, "Access changed; reconnect");
  }
};

TEST_F(AccessTest, EndingAMemberClosesAllItsSocketsAfterWhatWasPublishedFirst) {
  Peer ada = member(7, "Ada");
  Peer bob_desk = member(12, "Bob");
  EXPECT_EQ(next_json(*ada.socket)["event"], "pusher_internal:member_added");
  // Bob's second socket brings Ada no second member_added; her next message below is "changed".
  Peer bob_laptop = member(12, "Bob");

  broadcaster().publish(kChannel, "changed", json{{"kind", "member"}, {"action", "removed"}, {"user_id", 12}});
  broadcaster().end_member(kChannel, "12");
  for (Peer* bob : {&bob_desk, &bob_laptop}) {
    EXPECT_EQ(next_json(*bob->socket)["event"], "changed");  // the news of the removal still arrives
    expect_reconnect(*bob);
  }
  EXPECT_EQ(next_json(*ada.socket)["event"], "changed");
  EXPECT_EQ(next_text(*ada.socket), kRemovedBob);  // once, for both sockets
  expect_nothing_else(ada);

  broadcaster().end_member(kChannel, "99");  // not a member: nothing happens
  broadcaster().end_member("presence-workspace.6", "7");
  expect_nothing_else(ada);
}

TEST_F(AccessTest, EndingAChannelClosesEverySocketInIt) {
  Peer ada = member(7, "Ada");
  Peer bob = member(12, "Bob");
  Peer elsewhere = join();
  subscribe(elsewhere, "docs.other");
  // Takes the subscription reply off the queue, or expect_nothing_else would read it instead of
  // the pong.
  next_text(*elsewhere.socket);

  broadcaster().end_channel(kChannel);
  expect_reconnect(ada);
  expect_reconnect(bob);
  expect_nothing_else(elsewhere);
}

TEST_F(AccessTest, EndingATagClosesOnlyTheSocketsItWasGivenTo) {
  Peer ada = member(7, "Ada");
  Peer bob = member(12, "Bob");
  EXPECT_EQ(next_json(*ada.socket)["event"], "pusher_internal:member_added");
  broadcaster().tag_socket(bob.id, {"user:12", "session:b0b"});
  // Tagging an unknown socket must not disturb the later end_tag with the same tag.
  broadcaster().tag_socket("1.2", {"session:b0b"});  // no such socket
  broadcaster().tag_socket(ada.id, {"user:7"});

  broadcaster().end_tag("session:b0b");
  expect_reconnect(bob);
  EXPECT_EQ(next_text(*ada.socket), kRemovedBob);
  broadcaster().end_tag("session:other");
  expect_nothing_else(ada);
}

}  // namespace
}  // namespace velmora::backend::testing
