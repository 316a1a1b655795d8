/*
 * Reads the system clock in whole seconds and formats such values as UTC text, using gmtime_r with
 * local buffers so that threads share nothing.
 */
#include "core/clock.h"

#include <chrono>
#include <ctime>

namespace velmora::backend {

std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_time(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

std::string display_time(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%b %Y, %H:%M", &tm);
  // Taking the day from tm_mday leaves it unpadded: "5 Mar", where %d would give "05 Mar".
  return std::to_string(tm.tm_mday) + " " + out;
}

}  // namespace velmora::backend
