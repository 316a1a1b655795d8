// Which addresses the backend's own outbound requests may connect to.
//
// Globally reachable addresses always; loopback only under the tests' setting
// (--allow-loopback-targets, off by default); and at most one more address and port named
// exactly (the mock servers' own port). Every other address is refused before any
// connection is made, for the first request and for every redirect hop alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outbound/ip_address.h"

namespace velmora::backend::outbound {

// One address and port that may be called whatever the class of the address.
struct Endpoint {
  IpAddress address;
  std::uint16_t port = 0;
};

struct TargetPolicy {
  bool allow_loopback = false;
  std::optional<Endpoint> allowed_endpoint;

  bool permits(const IpAddress& address, std::uint16_t port) const;
};

// The refusal sentence for a host whose addresses include `refused`: the address alone for
// an address literal, else the host's name and the address it resolved to.
std::string refusal_text(const std::string& host, bool host_is_literal, const IpAddress& refused);

}  // namespace velmora::backend::outbound
