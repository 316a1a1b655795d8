#include "outbound/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace velmora::backend::outbound {
namespace {

// One registry entry: a prefix of `length` bits.
struct Prefix {
  std::array<std::uint8_t, 16> bytes;
  int length;
};

bool in_prefix(const std::array<std::uint8_t, 16>& bytes, const Prefix& p) {
  int full = p.length / 8;
  if (std::memcmp(bytes.data(), p.bytes.data(), static_cast<std::size_t>(full)) != 0) return false;
  int rest = p.length % 8;
  if (rest == 0) return true;
  auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (bytes[full] & mask) == (p.bytes[full] & mask);
}

// IPv4 Special-Purpose Address Registry entries that are not globally reachable, with the
// multicast and reserved blocks (224.0.0.0/4, 240.0.0.0/4, which holds 255.255.255.255).
// 192.88.99.0/24 (the retired 6to4 relay anycast, RFC 7526) has no reachability of its own.
constexpr Prefix kSpecialV4[] = {
    {{0, 0, 0, 0}, 8},      {{10, 0, 0, 0}, 8},    {{100, 64, 0, 0}, 10},   {{169, 254, 0, 0}, 16},
    {{172, 16, 0, 0}, 12},  {{192, 0, 0, 0}, 24},  {{192, 0, 2, 0}, 24},    {{192, 88, 99, 0}, 24},
    {{192, 168, 0, 0}, 16}, {{198, 18, 0, 0}, 15}, {{198, 51, 100, 0}, 24}, {{203, 0, 113, 0}, 24},
    {{224, 0, 0, 0}, 4},    {{240, 0, 0, 0}, 4},
};
// The two anycast service addresses inside 192.0.0.0/24 that the registry lists as reachable.
constexpr Prefix kGlobalV4Exceptions[] = {{{192, 0, 0, 9}, 32}, {{192, 0, 0, 10}, 32}};

// IPv6 entries inside 2000::/3 (the only block allocated for global unicast) that are not
// globally reachable; everything outside 2000::/3 is handled before these are read.
constexpr Prefix kSpecialV6[] = {
    {{0x20, 0x01, 0x00, 0x00}, 23},  // IETF protocol assignments (exceptions below)
    {{0x20, 0x01, 0x0d, 0xb8}, 32},  // documentation
    {{0x3f, 0xff, 0x00, 0x00}, 20},  // documentation (RFC 9637)
};
// Entries inside 2001::/23 that the registry lists as globally reachable.
constexpr Prefix kGlobalV6Exceptions[] = {
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 128},  // PCP anycast
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}, 128},  // TURN anycast
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}, 128},  // DNS-SD SRP anycast
    {{0x20, 0x01, 0x00, 0x03}, 32},                                          // AMT
    {{0x20, 0x01, 0x00, 0x04, 0x01, 0x12}, 48},                              // AS112-v6
    {{0x20, 0x01, 0x00, 0x20}, 28},                                          // ORCHIDv2
    {{0x20, 0x01, 0x00, 0x30}, 28},                                          // drone remote ID
};

constexpr Prefix kLoopbackV4 = {{127, 0, 0, 0}, 8};
constexpr Prefix kMappedV4 = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96};
constexpr Prefix kTranslatedV4 = {{0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0}, 96};
constexpr Prefix kCompatibleV4 = {{0}, 96};  // deprecated; holds :: and ::1 too
constexpr Prefix kNat64 = {{0x00, 0x64, 0xff, 0x9b}, 96};
constexpr Prefix kSixToFour = {{0x20, 0x02}, 16};
constexpr Prefix kTeredo = {{0x20, 0x01, 0x00, 0x00}, 32};
constexpr Prefix kGlobalUnicast = {{0x20}, 3};
constexpr std::array<std::uint8_t, 16> kLoopbackV6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

bool any_of(const std::array<std::uint8_t, 16>& bytes, const auto& prefixes) {
  for (const Prefix& p : prefixes) {
    if (in_prefix(bytes, p)) return true;
  }
  return false;
}

AddressClass classify_v4(const std::uint8_t* b) {
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), b, 4);
  if (in_prefix(bytes, kLoopbackV4)) return AddressClass::Loopback;
  if (any_of(bytes, kGlobalV4Exceptions)) return AddressClass::Global;
  if (any_of(bytes, kSpecialV4)) return AddressClass::Special;
  return AddressClass::Global;
}

// The class of an IPv4 address carried inside a tunnel or translation prefix: only a
// global one keeps the IPv6 address global (a tunnelled loopback is not ours).
AddressClass carried(const std::uint8_t* v4) {
  return classify_v4(v4) == AddressClass::Global ? AddressClass::Global : AddressClass::Special;
}

AddressClass classify_v6(const std::array<std::uint8_t, 16>& b) {
  if (b == kLoopbackV6) return AddressClass::Loopback;
  if (in_prefix(b, kMappedV4)) return classify_v4(b.data() + 12);
  if (in_prefix(b, kNat64)) return carried(b.data() + 12);
  if (in_prefix(b, kTranslatedV4) || in_prefix(b, kCompatibleV4)) return AddressClass::Special;
  if (!in_prefix(b, kGlobalUnicast)) return AddressClass::Special;
  if (in_prefix(b, kSixToFour)) return carried(b.data() + 2);
  if (in_prefix(b, kTeredo)) {
    // RFC 4380 §4: the server's address in bits 32-63, the client's inverted in bits 96-127.
    std::uint8_t client[4];
    for (int i = 0; i < 4; ++i) client[i] = static_cast<std::uint8_t>(~b[12 + i]);
    return carried(b.data() + 4) == AddressClass::Global ? carried(client) : AddressClass::Special;
  }
  if (any_of(b, kGlobalV6Exceptions)) return AddressClass::Global;
  if (any_of(b, kSpecialV6)) return AddressClass::Special;
  return AddressClass::Global;
}

}  // namespace

std::optional<IpAddress> IpAddress::parse(std::string_view literal) {
  if (literal.size() >= 2 && literal.front() == '[' && literal.back() == ']') {
    literal = literal.substr(1, literal.size() - 2);
  }
  if (literal.empty() || literal.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  char buf[INET6_ADDRSTRLEN] = {0};
  std::memcpy(buf, literal.data(), literal.size());
  IpAddress a;
  if (inet_pton(AF_INET, buf, a.bytes.data()) == 1) return a;
  a.family = Family::V6;
  if (inet_pton(AF_INET6, buf, a.bytes.data()) == 1) return a;
  return std::nullopt;
}

std::optional<IpAddress> IpAddress::from_sockaddr(const sockaddr* address) {
  if (!address) return std::nullopt;
  IpAddress a;
  if (address->sa_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    std::memcpy(a.bytes.data(), &in.sin_addr, 4);
    return a;
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    a.family = Family::V6;
    std::memcpy(a.bytes.data(), &in6.sin6_addr, 16);
    return a;
  }
  return std::nullopt;
}

IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  IpAddress out;
  out.bytes[0] = a;
  out.bytes[1] = b;
  out.bytes[2] = c;
  out.bytes[3] = d;
  return out;
}

std::string IpAddress::text() const {
  char buf[INET6_ADDRSTRLEN] = {0};
  inet_ntop(family == Family::V4 ? AF_INET : AF_INET6, bytes.data(), buf, sizeof buf);
  return buf;
}

AddressClass classify(const IpAddress& address) {
  return address.family == IpAddress::Family::V4 ? classify_v4(address.bytes.data()) : classify_v6(address.bytes);
}

}  // namespace velmora::backend::outbound
