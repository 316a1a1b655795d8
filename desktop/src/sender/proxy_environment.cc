/*
 * Reads the environment afresh on each call and takes the first non-empty variable of each list,
 * so list order is priority.
 */
#include "sender/proxy_environment.h"

#include <cstdlib>

namespace velmora {
namespace {

std::string first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

}  // namespace

ProxySettings proxy_from_environment(std::string_view scheme) {
  ProxySettings s;
  // Any scheme but exactly "https" uses the HTTP names.
  s.proxy = scheme == "https" ? first_set({"HTTPS_PROXY", "https_proxy"}) : first_set({"HTTP_PROXY", "http_proxy"});
  if (s.proxy.empty()) s.proxy = first_set({"ALL_PROXY", "all_proxy"});
  s.no_proxy = first_set({"NO_PROXY", "no_proxy"});
  return s;
}

}  // namespace velmora
