// One GET for the updater (the manifest or the installer), over libcurl.
//
// TLS is always verified. Redirects are followed up to ten times, only onto the schemes the
// request allows, so a manifest fetched over https never continues over http. A connection
// must open within 30 s and the server may stall for at most 60 s; the body is held in
// memory up to the request's cap. Failure texts are the updater's own, naming the request
// address. Blocking; any thread but the GTK main thread.
//
// The redirects are libcurl's own loop, not the senders' hop loop (http/exchange.h): that
// loop exists to run a policy on every hop (an address rule, the method and body rules of
// a user's request, one total time-out, the hops reported back), and an update GET has
// none of it. Its only rule, the schemes a redirect may reach, is libcurl's
// CURLOPT_REDIR_PROTOCOLS_STR, and libcurl's codes tell a failed redirect from a failed
// request, which is all the failure texts need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/project_version.h"
#include "base/result.h"

namespace velmora {

enum class RedirectSchemes { HttpsOnly, HttpOrHttps };

struct FetchRequest {
  std::string url;
  std::string accept;
  RedirectSchemes redirects = RedirectSchemes::HttpsOnly;
  std::size_t max_body = 0;
  std::string too_large_text;  // the failure text when the body passes max_body
  std::string extra_ca_pem;    // trusted in place of the system's roots; set by tests only
};

struct FetchReply {
  long status = 0;
  std::string body;  // empty for a status outside 200 to 299: such a body is never read
};

enum class FetchStage {
  Request,  // no answer: connection, TLS, name lookup or a redirect failed
  Body,     // an answer came but its body could not be read whole
};

struct FetchFailure {
  FetchStage stage;
  // "error sending request for url (...)", "error following redirect for url (...)",
  // "error decoding response body", or the request's too-large text
  std::string text;

  // The updater reports only the sentence.
  operator Error() const { return {text}; }
};

// The final answer, or why there is none.
Result<FetchReply, FetchFailure> fetch(const FetchRequest& request);

// RFC 9110 §15's reason phrase for a status code, or "<unknown status code>".
std::string_view reason_phrase(long status);

// The updater's product token, sent as User-Agent.
inline constexpr const char* kUpdaterUserAgent = "velmora-updater/" VELMORA_VERSION;

}  // namespace velmora
