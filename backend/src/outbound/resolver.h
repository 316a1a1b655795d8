// Name resolution for the outbound client, bounded in time.
//
// The system resolver (getaddrinfo) has no time-out of its own, so it runs on a helper
// thread that the caller stops waiting for when the budget is spent; the thread then
// finishes on its own and drops its result. Every address the name has is returned, so
// the caller can refuse the name when any of them is not allowed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"
#include "outbound/ip_address.h"

namespace velmora::backend::outbound {

// The distinct addresses of `host` (a domain name, never a literal), in the resolver's order;
// "localhost" and names under it are 127.0.0.1 and ::1 without a lookup.
// Fails with "Could not resolve host: <host>" or with the time-out sentence.
Result<std::vector<IpAddress>> resolve_host(const std::string& host, std::chrono::milliseconds budget);

}  // namespace velmora::backend::outbound
