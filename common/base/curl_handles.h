// libcurl's handles, each released with its own function, and the one global set-up.
//
// Every libcurl user of the project includes this header (target velmora_curl, which links
// libcurl; velmora_base alone does not). Any thread.
#pragma once

#include <curl/curl.h>

#include <mutex>

#include "base/owned.h"

namespace velmora {

using CurlEasy = Owned<CURL, curl_easy_cleanup>;
using CurlList = Owned<curl_slist, curl_slist_free_all>;
using CurlUrl = Owned<CURLU, curl_url_cleanup>;
using CurlText = Owned<char, curl_free>;

// curl_global_init, once per process before the first handle: it is not thread-safe itself,
// and the senders start handles on many threads at once.
inline void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace velmora
