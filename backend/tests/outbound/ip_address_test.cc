// The address rule of the backend's outbound requests: the class of every special-purpose
// block, the loopback setting and the one extra endpoint, and refusals that happen before
// any connection (address literals only, so no name is ever looked up).
#include <gtest/gtest.h>

#include "outbound/client.h"
#include "outbound/ip_address.h"
#include "outbound/target_policy.h"

namespace velmora::backend::outbound {
namespace {

// One address literal and the class it must get. The literal is kept as text so that each case
// runs through the parser as well as the classifier.
struct ClassCase {
  std::string_view literal;
  AddressClass want;
};

constexpr ClassCase kClasses[] = {
    // Globally reachable, including the edges of the blocks around them.
    {"8.8.8.8", AddressClass::Global},
    {"1.1.1.1", AddressClass::Global},
    {"9.255.255.255", AddressClass::Global},
    {"11.0.0.0", AddressClass::Global},
    {"100.63.255.255", AddressClass::Global},
    {"100.128.0.0", AddressClass::Global},
    {"169.253.255.255", AddressClass::Global},
    {"172.15.255.255", AddressClass::Global},
    {"172.32.0.0", AddressClass::Global},
    {"192.0.0.9", AddressClass::Global},   // PCP anycast
    {"192.0.0.10", AddressClass::Global},  // TURN anycast
    {"192.31.196.1", AddressClass::Global},
    {"192.169.0.0", AddressClass::Global},
    {"198.17.255.255", AddressClass::Global},
    {"198.20.0.0", AddressClass::Global},
    {"223.255.255.255", AddressClass::Global},
    {"2001:4860:4860::8888", AddressClass::Global},
    {"2606:4700::1111", AddressClass::Global},
    {"2001:1::1", AddressClass::Global},
    {"2001:3::1", AddressClass::Global},
    {"2001:4:112::1", AddressClass::Global},
    {"2001:20::1", AddressClass::Global},
    {"2620:4f:8000::1", AddressClass::Global},
    {"::ffff:8.8.8.8", AddressClass::Global},
    {"64:ff9b::808:808", AddressClass::Global},           // NAT64 of 8.8.8.8
    {"2002:808:808::1", AddressClass::Global},            // 6to4 of 8.8.8.8
    {"2001:0:808:808::fefe:fefe", AddressClass::Global},  // Teredo: server 8.8.8.8, client 1.1.1.1
    // Loopback.
    {"127.0.0.1", AddressClass::Loopback},
    {"127.255.255.254", AddressClass::Loopback},
    {"::1", AddressClass::Loopback},
    {"::ffff:127.0.0.1", AddressClass::Loopback},
    // Never.
    {"0.0.0.0", AddressClass::Special},
    {"0.1.2.3", AddressClass::Special},
    {"10.0.0.1", AddressClass::Special},
    {"10.255.255.255", AddressClass::Special},
    {"100.64.0.1", AddressClass::Special},
    {"100.127.255.255", AddressClass::Special},
    {"169.254.169.254", AddressClass::Special},
    {"172.16.0.1", AddressClass::Special},
    {"172.31.255.255", AddressClass::Special},
    {"192.0.0.1", AddressClass::Special},
    {"192.0.0.170", AddressClass::Special},
    {"192.0.2.1", AddressClass::Special},
    {"192.88.99.1", AddressClass::Special},
    {"192.168.1.1", AddressClass::Special},
    {"198.18.0.1", AddressClass::Special},
    {"198.19.255.255", AddressClass::Special},
    {"198.51.100.1", AddressClass::Special},
    {"203.0.113.1", AddressClass::Special},
    {"224.0.0.1", AddressClass::Special},
    {"239.255.255.250", AddressClass::Special},
    {"240.0.0.1", AddressClass::Special},
    {"255.255.255.255", AddressClass::Special},
    {"::", AddressClass::Special},
    {"::ffff:0.0.0.0", AddressClass::Special},
    {"::ffff:10.0.0.1", AddressClass::Special},
    {"::ffff:169.254.169.254", AddressClass::Special},
    {"::127.0.0.1", AddressClass::Special},      // IPv4-compatible (deprecated)
    {"::ffff:0:7f00:1", AddressClass::Special},  // IPv4-translated
    {"64:ff9b::7f00:1", AddressClass::Special},  // NAT64 of 127.0.0.1 is not our loopback
    {"64:ff9b::a00:1", AddressClass::Special},   // NAT64 of 10.0.0.1
    {"64:ff9b:1::1", AddressClass::Special},
    {"100::1", AddressClass::Special},
    {"2001:2::1", AddressClass::Special},
    {"2001:10::1", AddressClass::Special},
    {"2001:db8::1", AddressClass::Special},
    {"2002:a00:1::1", AddressClass::Special},                         // 6to4 of 10.0.0.1
    {"2002:7f00:1::1", AddressClass::Special},                        // 6to4 of 127.0.0.1
    {"2001:0:4136:e378:8000:63bf:3fff:fdd2", AddressClass::Special},  // Teredo, client 192.0.2.45
    {"2001:0:a00:1::fefe:fefe", AddressClass::Special},               // Teredo, server 10.0.0.1
    {"3fff::1", AddressClass::Special},
    {"5f00::1", AddressClass::Special},
    {"4000::1", AddressClass::Special},
    {"fc00::1", AddressClass::Special},
    {"fd12:3456::1", AddressClass::Special},
    {"fe80::1", AddressClass::Special},
    {"febf::1", AddressClass::Special},
    {"fec0::1", AddressClass::Special},
    {"ff02::1", AddressClass::Special},
    {"ff05::1:3", AddressClass::Special},
};

TEST(AddressClass, EverySpecialPurposeBlockAndItsEdges) {
  for (const ClassCase& c : kClasses) {
    // The trace puts the literal into the failure text, since all cases share the same assertions.
    SCOPED_TRACE(std::string(c.literal));
    auto address = IpAddress::parse(c.literal);
    // A literal that does not parse ends the test here, before the result is dereferenced.
    ASSERT_TRUE(address);
    EXPECT_EQ(classify(*address), c.want);
  }
}

TEST(AddressClass, ParsesLiteralsOnly) {
  // The brackets an IPv6 host wears in a URL are accepted and do not appear in the text.
  EXPECT_EQ(IpAddress::parse("[::1]")->text(), "::1");
  // Upper case and hexadecimal groups come out in one normal form: 7F00:1 is the bytes 7f 00 00
  // 01, written as 127.0.0.1. The messages that quote an address depend on this form.
  EXPECT_EQ(IpAddress::parse("::FFFF:7F00:1")->text(), "::ffff:127.0.0.1");
  for (std::string_view not_literal :
       {"", "localhost", "1.2.3", "1.2.3.4.5", "256.0.0.1", "[::1", "::g", "0x7f.0.0.1"}) {
    // The list covers an empty string, a name, too few and too many parts, a part above 255, an
    // unclosed bracket and a wrong digit. The hexadecimal 0x7f.0.0.1 is refused here as well,
    // although the URL parser does read such forms.
    SCOPED_TRACE(std::string(not_literal));
    EXPECT_FALSE(IpAddress::parse(not_literal));
  }
}

TEST(TargetPolicy, LoopbackOnlyUnderTheTestSettingAndOneExtraEndpoint) {
  const IpAddress loopback = *IpAddress::parse("127.0.0.1");
  const IpAddress v6_loopback = *IpAddress::parse("::1");
  const IpAddress unspecified = *IpAddress::parse("0.0.0.0");
  const IpAddress global = *IpAddress::parse("8.8.8.8");

  // An untouched policy is the strict one: a global address passes, and loopback is refused in
  // both address families.
  TargetPolicy strict;
  EXPECT_TRUE(strict.permits(global, 443));
  EXPECT_FALSE(strict.permits(loopback, 80));
  EXPECT_FALSE(strict.permits(v6_loopback, 80));

  TargetPolicy tests;
  tests.allow_loopback = true;
  EXPECT_TRUE(tests.permits(loopback, 80));
  EXPECT_TRUE(tests.permits(v6_loopback, 80));
  EXPECT_FALSE(tests.permits(unspecified, 80)) << "0.0.0.0 reaches this host, but it is not loopback";
  EXPECT_FALSE(tests.permits(*IpAddress::parse("10.0.0.1"), 80));

  TargetPolicy mocks;
  // The one extra endpoint is an exact pair of address and port, and allow_loopback stays off.
  // Port 8082 fails on the port, and ::1 fails on the address although it is loopback too.
  mocks.allowed_endpoint = Endpoint{loopback, 8081};
  EXPECT_TRUE(mocks.permits(loopback, 8081));
  EXPECT_FALSE(mocks.permits(loopback, 8082));
  EXPECT_FALSE(mocks.permits(v6_loopback, 8081));
}

TEST(OutboundRefusal, RefusedBeforeAnyConnection) {
  // For blocked_network the message column holds just the address, and the shared tail is added
  // when comparing. For invalid_url it holds the full message.
  struct Case {
    std::string_view url, code, message;
  };
  constexpr std::string_view kTail = " is not a public address; the cloud calls public addresses only.";
  const Case cases[] = {
      {"http://127.0.0.1/", "blocked_network", "127.0.0.1"},
      {"http://0.0.0.0:8000/", "blocked_network", "0.0.0.0"},
      {"http://10.1.2.3/x", "blocked_network", "10.1.2.3"},
      {"https://169.254.169.254/latest/meta-data/", "blocked_network", "169.254.169.254"},
      {"http://[::1]:9/", "blocked_network", "::1"},
      {"http://[::ffff:127.0.0.1]/", "blocked_network", "::ffff:127.0.0.1"},
      {"http://[64:ff9b::a9fe:a9fe]/", "blocked_network", "64:ff9b::a9fe:a9fe"},
      {"http://[fd00::1]/", "blocked_network", "fd00::1"},
      // The URL parser reads every IPv4 form, so none slips past as a name.
      {"http://2130706433/", "blocked_network", "127.0.0.1"},
      {"http://0x7f.1/", "blocked_network", "127.0.0.1"},
      {"http://0/", "blocked_network", "0.0.0.0"},
      {"ftp://8.8.8.8/", "invalid_url", "Only http:// and https:// URLs can be sent."},
      {"file:///etc/passwd", "invalid_url", "Only http:// and https:// URLs can be sent."},
      {"gopher://8.8.8.8/", "invalid_url", "Only http:// and https:// URLs can be sent."},
      {"no scheme", "invalid_url", "\"no scheme\" is not a valid URL. Start it with http:// or https://."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    Request request;
    request.url = c.url;
    // No server is started for this test. The strict policy and the URL check have to settle each
    // case by themselves.
    Outcome o = send(request, TargetPolicy{});
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().code, c.code);
    // Comparing the whole message also pins the normal form of the address: the URL with 0x7f.1
    // must be reported as 127.0.0.1.
    EXPECT_EQ(o.error().message,
              c.code == "blocked_network" ? std::string(c.message) + std::string(kTail) : std::string(c.message));
  }
}

}  // namespace
}  // namespace velmora::backend::outbound
