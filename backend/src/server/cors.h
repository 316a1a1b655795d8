// Cross-origin rules of the API: only the configured origins, matched exactly.
//
// Allowed origins get Access-Control-Allow-Origin set to themselves (never "*"),
// with Vary: Origin. Preflights may ask for Authorization, Content-Type, Accept and
// X-Socket-ID; a preflight from another origin, or asking for another header, is
// answered 403 without CORS headers. No credentials mode: the bearer token is the
// only credential, and cookies are never read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::backend {

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> origins) : m_origins(std::move(origins)) {}

  bool allows(std::string_view origin) const;

  // True when every header a preflight asks for (a comma-separated list) may be sent.
  static bool allows_headers(std::string_view requested);

  static constexpr std::string_view kAllowedHeaders = "Authorization, Content-Type, Accept, X-Socket-ID";
  static constexpr std::string_view kAllowedMethods = "POST, GET, OPTIONS";
  static constexpr std::string_view kMaxAgeSeconds = "600";

 private:
  std::vector<std::string> m_origins;
};

}  // namespace velmora::backend
