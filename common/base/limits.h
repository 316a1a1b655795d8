// The caps and fixed numbers both programs share; each program keeps its own in one file
// of its own (desktop/src/limits/limits.h, the backend's limits.h of each layer).
#pragma once

#include <cstddef>

namespace velmora {

// Response bodies are kept up to this many bytes; the rest is cut and reported as truncated.
inline constexpr std::size_t kMaxCapturedBody = 10 * 1024 * 1024;

// The connect time-out of every connection either program's sender opens (http/exchange.h).
inline constexpr long kConnectTimeoutMs = 10000;

}  // namespace velmora
