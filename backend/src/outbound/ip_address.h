// IP addresses as the outbound rule sees them: numeric parsing (never a name lookup) and
// the class of an address by the IANA IPv4 and IPv6 Special-Purpose Address Registries.
//
// Only an address whose registry entry says "globally reachable" is Global. Forms that
// carry an IPv4 address inside an IPv6 one (IPv4-mapped, NAT64 64:ff9b::/96, 6to4 and
// Teredo) take the class of what they carry, so a private or loopback IPv4 address cannot
// be reached through them. Pure; any thread.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend::outbound {

struct IpAddress {
  enum class Family { V4, V6 };
  Family family = Family::V4;
  std::array<std::uint8_t, 16> bytes{};  // an IPv4 address uses the first four

  // "1.2.3.4", "::1" or "[::1]" (the URL form); nothing for any other text.
  static std::optional<IpAddress> parse(std::string_view literal);
  // The address of an AF_INET or AF_INET6 socket address.
  static std::optional<IpAddress> from_sockaddr(const sockaddr* address);
  static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

  // Dotted quad, or the RFC 5952 form of an IPv6 address (without brackets).
  std::string text() const;
  bool operator==(const IpAddress&) const = default;
};

enum class AddressClass {
  Global,    // globally reachable: the backend may call it
  Loopback,  // 127.0.0.0/8, ::1 and the IPv4-mapped form: only under the tests' loopback setting
  Special,   // every other special-purpose, multicast or reserved address: never
};

AddressClass classify(const IpAddress& address);

}  // namespace velmora::backend::outbound
