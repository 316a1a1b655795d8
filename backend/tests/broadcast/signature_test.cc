// Channel authorisation signatures against vectors computed independently.
#include "broadcast/signature.h"

#include <gtest/gtest.h>

namespace velmora::backend {
namespace {

TEST(ChannelSignatureTest, MatchesKnownVectors) {
  struct Case {
    std::string_view name, secret, socket_id, channel, channel_data, want;
  };
  // Computed with `printf '%s' "<message>" | openssl dgst -sha256 -hmac "<secret>"`;
  // the first is also the protocol documentation's own example.
  const Case cases[] = {
      {"private channel", "7ad3773142a6692b25b8", "1234.1234", "private-foobar", "",
       "58df8b0c36d6982b82c3ecf6b4662e34fe8c25bba48f5369f135bf843651c3a4"},
      {"private workspace channel", "test-secret", "1234.5678", "private-workspace.5", "",
       "e02b6ec3105ca978f7872b5a1f594755ad84adc36270ff0ca5167e85d4d4be21"},
      {"presence channel with member data", "test-secret", "1234.5678", "presence-workspace.5",
       R"({"user_id":7,"user_info":{"id":7,"name":"Ada","role":"owner"}})",
       "6fb3a23293b079930623330e1ff2d3679caaf8dabc07ea2647e0005029e4fc85"},
  };
  // The first two cases sign without channel data and the third with a member's JSON, so both
  // forms of the signed message are covered.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(channel_signature(c.secret, c.socket_id, c.channel, c.channel_data), c.want);
  }
}

TEST(ChannelSignatureTest, ComparisonNeedsTheExactText) {
  // A SHA-256 digest in hex has 64 digits, and each refused text below differs from this one in
  // just one respect.
  const std::string good = "58df8b0c36d6982b82c3ecf6b4662e34fe8c25bba48f5369f135bf843651c3a4";
  EXPECT_TRUE(signatures_match(good, good));
  // With 63 and then 65 digits, a comparison that stopped at the end of the shorter text would
  // wrongly accept both.
  EXPECT_FALSE(signatures_match(good, good.substr(0, 63)));
  EXPECT_FALSE(signatures_match(good, good + "0"));
  // These are the same digest bytes in upper case, so the match is on the text and not on the
  // decoded value.
  EXPECT_FALSE(signatures_match(good, "58DF8B0C36D6982B82C3ECF6B4662E34FE8C25BBA48F5369F135BF843651C3A4"));
  EXPECT_FALSE(signatures_match(good, ""));
}

}  // namespace
}  // namespace velmora::backend
