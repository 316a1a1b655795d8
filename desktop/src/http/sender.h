// send_request: the one native road out to the network, for send_http and the local agent.
//
// Blocking; call it from a task or request thread, never from the GTK main thread.
// Each call builds and drops its own HTTP client, so calls are independent and may run
// in parallel. The error is the exact text the web client shows.
#pragma once

#include "http/records.h"
#include "lib/result.h"

namespace velmora {

Result<HttpResponse> send_request(HttpRequest request);

}  // namespace velmora
