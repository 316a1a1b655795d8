// send_request: the one native road out to the network, for send_http and the local agent.
//
// Blocking; call it from a task or request thread, never from the GTK main thread.
// Each call builds and drops its own HTTP client (a libcurl easy handle), so calls are
// independent and may run in parallel; nothing (connection, cookie, TLS session) outlives
// a call. HTTP/1.1 only, TLS always verified against the built-in roots (ca_bundle.h),
// proxies from the environment (proxy_environment.h), no cookies, no Accept-Encoding.
// The redirect loop is the floor's (exchange.h): its total time-out (timeout_ms clamped to
// kMinSendTimeoutMs..kMaxSendTimeoutMs) spans every hop and the body read; the body is kept
// up to kMaxCapturedBody. The error is the exact text the web client shows.
#pragma once

#include "base/result.h"
#include "http/records.h"

namespace velmora {

Result<HttpResponse> send_request(HttpRequest request);

}  // namespace velmora
