// Wall-clock time as the database stores it and as replies write it.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::backend {

// Whole seconds since the Unix epoch.
std::int64_t now_seconds();

// ISO 8601 in UTC with a "Z", e.g. "2025-03-01T09:30:00Z".
std::string iso_time(std::int64_t seconds);

// A time as pages print it, in UTC, e.g. "5 Mar 2026, 10:42".
std::string display_time(std::int64_t seconds);

}  // namespace velmora::backend
