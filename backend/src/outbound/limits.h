// Every cap of the backend's own outbound requests, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::backend::outbound {

// A request's total time (every redirect hop, name resolution and the body read) is
// clamped into this range. The connect time-out of every connection is the floor's
// (base/limits.h), shared with the desktop's sender.
inline constexpr std::uint64_t kMinTimeoutMs = 1000;
inline constexpr std::uint64_t kMaxTimeoutMs = 60000;
inline constexpr std::uint64_t kSendTimeoutMs = 30000;
inline constexpr std::uint64_t kTokenFetchTimeoutMs = 15000;

// Redirects are followed one hop at a time, each hop checked again; at most this many.
inline constexpr std::uint64_t kDefaultRedirects = 5;
inline constexpr std::uint64_t kMaxRedirects = 10;

}  // namespace velmora::backend::outbound
