// handle_agent_request: answers one request that reached the local agent, exactly once.
//
// Order: origin check (403 without CORS), then the route on the exact method and target:
// OPTIONS (preflight), GET /health, POST /send (agent header, body of at most kMaxAgentBody,
// an HttpRequest record, send_request); anything else 404. Runs on the request's own thread
// and blocks there while a /send is out.
#pragma once

#include "agent/incoming_request.h"

namespace velmora::agent {

void handle_agent_request(IncomingRequest request);

}  // namespace velmora::agent
