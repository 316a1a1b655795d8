// Subscribing to public, private and presence channels, and receiving published events.
#include "broadcast_fixture.h"

#include <chrono>
#include <thread>

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

class SubscriptionTest : public BroadcastTest {};

TEST_F(SubscriptionTest, PublicChannelNeedsNoAuthorisationAndReceivesEvents) {
  Peer reader = join();
  subscribe(reader, "docs.t0k3n");
  // The whole text can be compared because nlohmann's json keeps object keys sorted. The data
  // field is a string that itself holds JSON, here "{}", and not a nested object.
  EXPECT_EQ(next_text(*reader.socket),
            R"({"channel":"docs.t0k3n","data":"{}","event":"pusher_internal:subscription_succeeded"})");

  broadcaster().publish("docs.t0k3n", "changed", json{{"kind", "item"}, {"id", 42}});
  // The event was published with kind before id, but the keys come out sorted, so id stands first
  // in the inner text.
  EXPECT_EQ(next_text(*reader.socket),
            R"({"channel":"docs.t0k3n","data":"{\"id\":42,\"kind\":\"item\"}","event":"changed"})");
}

TEST_F(SubscriptionTest, EventsReachOnlyTheNamedChannel) {
  Peer five = join();
  Peer other = join();
  subscribe(five, "docs.five");
  subscribe(other, "docs.other");
  // Reading both answers before publishing makes sure that both subscriptions are in place, and
  // leaves the two queues empty for the checks that follow.
  next_text(*five.socket);
  next_text(*other.socket);

  broadcaster().publish("docs.five", "changed", json{{"n", 1}});
  // Nobody subscribed to this channel, so n = 2 must turn up at neither peer.
  broadcaster().publish("docs.nobody", "changed", json{{"n", 2}});
  EXPECT_EQ(next_json(*five.socket)["data"], R"({"n":1})");
  expect_nothing_else(five);
  expect_nothing_else(other);
}

TEST_F(SubscriptionTest, UnsubscribedSocketReceivesNoMoreEvents) {
  Peer reader = join();
  subscribe(reader, "docs.gone");
  next_text(*reader.socket);
  unsubscribe(reader, "docs.gone");
  // This wait must come before the publish: otherwise the event could overtake the unsubscribe and
  // the test would fail by chance.
  expect_nothing_else(reader);  // the unsubscribe has been handled
  broadcaster().publish("docs.gone", "changed", json::object());
  expect_nothing_else(reader);
}

TEST_F(SubscriptionTest, AChannelIsListenedFromItsFirstSubscriptionUntilItsLastSubscriberLeaves) {
  EXPECT_FALSE(broadcaster().listened("docs.watched"));
  EXPECT_FALSE(broadcaster().listened_under("docs."));
  Peer first = join();
  Peer second = join();
  subscribe(first, "docs.watched");
  next_text(*first.socket);
  EXPECT_TRUE(broadcaster().listened("docs.watched"));
  // listened() wants the exact name, so a mere prefix of a channel in use doesn't count.
  EXPECT_FALSE(broadcaster().listened("docs.watch"));
  EXPECT_TRUE(broadcaster().listened_under("docs."));
  // listened_under() matches by prefix. A full channel name counts as its own prefix, but one
  // character more matches nothing.
  EXPECT_TRUE(broadcaster().listened_under("docs.watched"));
  EXPECT_FALSE(broadcaster().listened_under("docs.watchedx"));
  EXPECT_FALSE(broadcaster().listened_under("presence-"));

  subscribe(second, "docs.watched");
  next_text(*second.socket);
  unsubscribe(first, "docs.watched");
  expect_nothing_else(first);  // the unsubscribe has been handled
  // One of two subscribers has left, so the channel stays listened until the second goes too.
  EXPECT_TRUE(broadcaster().listened("docs.watched"));
  unsubscribe(second, "docs.watched");
  expect_nothing_else(second);
  EXPECT_FALSE(broadcaster().listened("docs.watched"));
  EXPECT_FALSE(broadcaster().listened_under("docs."));

  // A socket that closes leaves its channels too.
  subscribe(first, "docs.closing");
  next_text(*first.socket);
  EXPECT_TRUE(broadcaster().listened("docs.closing"));
  first.socket.reset();  // the hub hears of the close a moment later
  // Polls up to 200 times, 5 ms apart, so for about a second at least, and ends as soon as the
  // channel is free. The check after the loop decides the result.
  for (int i = 0; i < 200 && broadcaster().listened("docs.closing"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(broadcaster().listened("docs.closing"));
}

TEST_F(SubscriptionTest, SenderSocketIsLeftOut) {
  Peer sender = join();
  Peer teammate = join();
  subscribe(sender, "docs.shared");
  subscribe(teammate, "docs.shared");
  next_text(*sender.socket);
  next_text(*teammate.socket);

  // The fourth argument names the socket to leave out. It is the id of a connection, not of a
  // user.
  broadcaster().publish("docs.shared", "changed", json{{"kind", "item"}}, sender.id);
  EXPECT_EQ(next_text(*teammate.socket), R"({"channel":"docs.shared","data":"{\"kind\":\"item\"}","event":"changed"})");
  expect_nothing_else(sender);

  // An unknown socket id leaves nobody out.
  broadcaster().publish("docs.shared", "changed", json{{"n", 2}}, "1.1");
  // The sender is still subscribed after being left out once: the next event reaches both peers.
  EXPECT_EQ(next_json(*sender.socket)["data"], R"({"n":2})");
  EXPECT_EQ(next_json(*teammate.socket)["data"], R"({"n":2})");
}

TEST_F(SubscriptionTest, PrivateChannelAcceptsTheSignedAuthorisation) {
  Peer peer = join();
  // No channel data is passed here, unlike for the presence channels, where the member's data is
  // signed along with the channel name.
  subscribe_signed(peer, "private-workspace.5");
  EXPECT_EQ(next_text(*peer.socket),
            R"({"channel":"private-workspace.5","data":"{}","event":"pusher_internal:subscription_succeeded"})");
}

TEST_F(SubscriptionTest, RefusedSubscriptionsGetASubscriptionErrorOnTheirChannel) {
  Peer peer = join();
  // The stranger exists only to supply a second, real socket id, for a signature that is valid on
  // another connection.
  Peer stranger = join();
  const std::string ada = presence_channel_data(7, "Ada", "owner");
  const std::string channel = "presence-workspace.5";
  struct Case {
    std::string_view name;
    json data;
    std::string want;
  };
  // Cases that fail on the signature give 401, while the two with bad channel data are correctly
  // signed, so they get past that check and give 400. The text "7" parses as JSON, but it is a
  // number and holds no user id. The long name has 5 + 160 = 165 characters. In these errors data
  // is a nested object, not a string as in the success answer.
  const Case cases[] = {
      {"no auth",
       {{"channel", channel}, {"channel_data", ada}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid signature","status":401,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"signature under another secret",
       {{"channel", channel},
        {"channel_data", ada},
        {"auth", std::string(kAppKey) + ":" + channel_signature("other", peer.id, channel, ada)}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid signature","status":401,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"signature for another socket",
       {{"channel", channel}, {"channel_data", ada}, {"auth", auth_for(stranger.id, channel, ada)}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid signature","status":401,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"signature for another channel",
       {{"channel", channel}, {"channel_data", ada}, {"auth", auth_for(peer.id, "presence-workspace.6", ada)}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid signature","status":401,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"channel data changed after signing",
       {{"channel", channel},
        {"channel_data", presence_channel_data(1, "Ada", "owner")},
        {"auth", auth_for(peer.id, channel, ada)}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid signature","status":401,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"wrong key before the signature",
       {{"channel", channel},
        {"channel_data", ada},
        {"auth", "ffffffffffffffffffffffffffffffff:" + channel_signature(kSecret, peer.id, channel, ada)}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid signature","status":401,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"private channel unsigned",
       {{"channel", "private-workspace.5"}},
       R"({"channel":"private-workspace.5","data":{"error":"Invalid signature","status":401,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"signed channel data without user id",
       {{"channel", channel},
        {"channel_data", R"({"user_info":{}})"},
        {"auth", auth_for(peer.id, channel, R"({"user_info":{}})")}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid channel data","status":400,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"signed channel data not JSON",
       {{"channel", channel}, {"channel_data", "7"}, {"auth", auth_for(peer.id, channel, "7")}},
       R"({"channel":"presence-workspace.5","data":{"error":"Invalid channel data","status":400,"type":"AuthError"},"event":"pusher:subscription_error"})"},
      {"channel name with a space",
       {{"channel", "docs.a b"}},
       R"({"channel":"docs.a b","data":{"error":"Invalid channel name","status":400,"type":"SubscriptionError"},"event":"pusher:subscription_error"})"},
      {"channel name too long",
       {{"channel", "docs." + std::string(160, 'a')}},
       R"({"channel":"docs.)" + std::string(160, 'a') +
           R"(","data":{"error":"Invalid channel name","status":400,"type":"SubscriptionError"},"event":"pusher:subscription_error"})"},
  };
  // All cases share one peer, so this also shows that a refusal leaves the connection open and
  // able to send the next request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is built by hand instead of through subscribe_signed(), because several cases
    // need auth to be missing or wrong.
    peer.socket->send_text(json{{"event", "pusher:subscribe"}, {"data", c.data}}.dump());
    EXPECT_EQ(next_text(*peer.socket), c.want);
  }

  // None of them joined: an event on the channel does not reach the peer.
  broadcaster().publish(channel, "changed", json::object());
  // The private channel was refused in one of the cases too, so it gets its own event.
  broadcaster().publish("private-workspace.5", "changed", json::object());
  expect_nothing_else(peer);
}

TEST_F(SubscriptionTest, PresenceSubscriberGetsTheMemberListIncludingItself) {
  Peer ada = join();
  subscribe_signed(ada, "presence-workspace.5", presence_channel_data(7, "Ada", "owner"));
  // The list already counts the new subscriber. Ids are strings in ids and as keys of hash, while
  // the id inside the member's own data stays a number.
  EXPECT_EQ(
      next_text(*ada.socket),
      R"({"channel":"presence-workspace.5","data":"{\"presence\":{\"count\":1,\"hash\":{\"7\":{\"id\":7,\"name\":\"Ada\",\"role\":\"owner\"}},\"ids\":[\"7\"]}}","event":"pusher_internal:subscription_succeeded"})");

  Peer bob = join();
  subscribe_signed(bob, "presence-workspace.5", presence_channel_data(12, "Bob", "viewer"));
  const json succeeded = next_json(*bob.socket);
  EXPECT_EQ(succeeded["event"], "pusher_internal:subscription_succeeded");
  // The inner text is parsed before comparing, so key order and spacing don't matter, but the
  // order of ids does. They are expected in text order, with "12" before "7", although Ada joined
  // first.
  EXPECT_EQ(json::parse(succeeded["data"].get<std::string>()),
            json::parse(R"({"presence":{"count":2,"ids":["12","7"],"hash":{
              "7":{"id":7,"name":"Ada","role":"owner"},
              "12":{"id":12,"name":"Bob","role":"viewer"}}}})"));
}

TEST_F(SubscriptionTest, OthersSeeMembersArriveAndLeave) {
  Peer ada = join();
  subscribe_signed(ada, "presence-workspace.5", presence_channel_data(7, "Ada", "owner"));
  next_text(*ada.socket);

  Peer bob = join();
  subscribe_signed(bob, "presence-workspace.5", presence_channel_data(12, "Bob", "editor"));
  next_text(*bob.socket);
  // user_id goes out as the string "12", while user_info is passed on with its numeric id.
  EXPECT_EQ(
      next_text(*ada.socket),
      R"({"channel":"presence-workspace.5","data":"{\"user_id\":\"12\",\"user_info\":{\"id\":12,\"name\":\"Bob\",\"role\":\"editor\"}}","event":"pusher_internal:member_added"})");
  expect_nothing_else(bob);  // no member_added about itself

  unsubscribe(bob, "presence-workspace.5");
  // Bob gets no message about his own leaving, and by the time this returns the unsubscribe has
  // been handled.
  expect_nothing_else(bob);
  // A removal carries only the user id, without user_info, so a client has to look up the rest in
  // its own member list.
  EXPECT_EQ(
      next_text(*ada.socket),
      R"({"channel":"presence-workspace.5","data":"{\"user_id\":\"12\"}","event":"pusher_internal:member_removed"})");

  // Closing the connection leaves the channel too.
  subscribe_signed(bob, "presence-workspace.5", presence_channel_data(12, "Bob", "editor"));
  // Bob joins again on the same socket, so leaving a channel doesn't bar the connection from it.
  next_text(*bob.socket);
  EXPECT_EQ(next_json(*ada.socket)["event"], "pusher_internal:member_added");
  // Destroying the socket closes the connection without an unsubscribe, and Ada must get the same
  // member_removed as before.
  bob.socket.reset();
  EXPECT_EQ(
      next_text(*ada.socket),
      R"({"channel":"presence-workspace.5","data":"{\"user_id\":\"12\"}","event":"pusher_internal:member_removed"})");
}

TEST_F(SubscriptionTest, UserWithTwoSocketsCountsOnce) {
  // Both of Bob's sockets send the same member data, so the server can tell only from the user id
  // in it that they are one person.
  const std::string bob_data = presence_channel_data(12, "Bob", "editor");
  Peer ada = join();
  subscribe_signed(ada, "presence-workspace.5", presence_channel_data(7, "Ada", "owner"));
  next_text(*ada.socket);

  Peer bob_desk = join();
  subscribe_signed(bob_desk, "presence-workspace.5", bob_data);
  next_text(*bob_desk.socket);
  // This takes the one expected announcement off Ada's queue, so that any second one would show up
  // in the check further down.
  EXPECT_EQ(next_json(*ada.socket)["event"], "pusher_internal:member_added");

  Peer bob_laptop = join();
  subscribe_signed(bob_laptop, "presence-workspace.5", bob_data);
  const json succeeded = next_json(*bob_laptop.socket);
  // Three sockets are subscribed but only two users, 7 and 12, so the count is 2.
  EXPECT_EQ(json::parse(succeeded["data"].get<std::string>())["presence"]["count"], 2);
  expect_nothing_else(bob_laptop);
  expect_nothing_else(ada);  // Bob was already there
  expect_nothing_else(bob_desk);

  unsubscribe(bob_desk, "presence-workspace.5");
  expect_nothing_else(bob_desk);
  expect_nothing_else(ada);  // Bob is still there on the laptop

  // Only when the last socket of user 12 leaves is the removal announced, and then once.
  unsubscribe(bob_laptop, "presence-workspace.5");
  expect_nothing_else(bob_laptop);
  EXPECT_EQ(
      next_text(*ada.socket),
      R"({"channel":"presence-workspace.5","data":"{\"user_id\":\"12\"}","event":"pusher_internal:member_removed"})");
}

TEST_F(SubscriptionTest, PresenceChannelCarriesChangedEventsExceptTheSendersOwn) {
  Peer ada = join();
  Peer bob = join();
  subscribe_signed(ada, "presence-workspace.5", presence_channel_data(7, "Ada", "owner"));
  next_text(*ada.socket);
  // Ada is subscribed before Bob, so she receives his member_added. It has to be read off below,
  // or the closing check on her socket would trip over it.
  subscribe_signed(bob, "presence-workspace.5", presence_channel_data(12, "Bob", "editor"));
  next_text(*bob.socket);
  next_text(*ada.socket);  // member_added

  const json change = {
      {"kind", "item"}, {"action", "updated"}, {"id", 42}, {"version", 7}, {"by", {{"id", 7}, {"name", "Ada"}}}};
  // Ada is left out because of her socket id here. The user named under "by" is just part of the
  // payload.
  broadcaster().publish("presence-workspace.5", "changed", change, ada.id);
  const json got = next_json(*bob.socket);
  EXPECT_EQ(got["event"], "changed");
  EXPECT_EQ(got["channel"], "presence-workspace.5");
  // The data travels as text, so it is parsed back and compared as a value, with nested objects
  // and numbers included.
  EXPECT_EQ(json::parse(got["data"].get<std::string>()), change);
  expect_nothing_else(ada);
}

TEST_F(SubscriptionTest, SubscribingTwiceAnswersAgainWithoutAnnouncingTheMemberTwice) {
  const std::string ada_data = presence_channel_data(7, "Ada", "owner");
  Peer ada = join();
  Peer bob = join();
  // Bob joins first so that he is there to witness each announcement about Ada.
  subscribe_signed(bob, "presence-workspace.5", presence_channel_data(12, "Bob", "editor"));
  next_text(*bob.socket);
  subscribe_signed(ada, "presence-workspace.5", ada_data);
  const std::string first = next_text(*ada.socket);
  subscribe_signed(ada, "presence-workspace.5", ada_data);
  // The second answer must equal the first to the letter, so the member list still holds two users
  // and Ada isn't entered twice.
  EXPECT_EQ(next_text(*ada.socket), first);
  // Bob gets one member_added for the two subscriptions, and the check on him below would catch
  // another.
  EXPECT_EQ(next_json(*bob.socket)["event"], "pusher_internal:member_added");
  expect_nothing_else(ada);
  expect_nothing_else(bob);

  // Subscriptions of one socket aren't counted: a single unsubscribe undoes both, and Bob sees Ada
  // leave at once.
  unsubscribe(ada, "presence-workspace.5");
  expect_nothing_else(ada);
  EXPECT_EQ(next_json(*bob.socket)["event"], "pusher_internal:member_removed");
}

}  // namespace
}  // namespace velmora::backend::testing
