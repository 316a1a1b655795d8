// The proxy for one request, from the environment: HTTP_PROXY / http_proxy for http,
// HTTPS_PROXY / https_proxy for https, then ALL_PROXY / all_proxy, with NO_PROXY /
// no_proxy naming the hosts that go direct. Upper case is looked at first; empty values
// count as unset. (libcurl on its own ignores upper-case HTTP_PROXY.)
#pragma once

#include <string>
#include <string_view>

namespace velmora {

struct ProxySettings {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // libcurl's CURLOPT_NOPROXY list
};

ProxySettings proxy_from_environment(std::string_view scheme);

}  // namespace velmora
