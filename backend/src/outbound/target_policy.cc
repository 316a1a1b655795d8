/*
 * Decides whether an address and port may be called, and words the refusal.
 */
#include "outbound/target_policy.h"

namespace velmora::backend::outbound {

bool TargetPolicy::permits(const IpAddress& address, std::uint16_t port) const {
  if (allowed_endpoint && allowed_endpoint->address == address && allowed_endpoint->port == port) return true;
  switch (classify(address)) {
    case AddressClass::Global:
      return true;
    case AddressClass::Loopback:
      return allow_loopback;
    case AddressClass::Special:
      return false;
  }
  return false;
}

std::string refusal_text(const std::string& host, bool host_is_literal, const IpAddress& refused) {
  const std::string tail = " is not a public address; the cloud calls public addresses only.";
  if (host_is_literal) return refused.text() + tail;
  return "\"" + host + "\" is " + refused.text() + ", which" + tail;
}

}  // namespace velmora::backend::outbound
