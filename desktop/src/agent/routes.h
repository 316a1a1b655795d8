// handle_agent_request: answers one request that reached the local agent, exactly once.
//
// Order: origin check (403 without CORS), then the route on the exact method and target:
// OPTIONS (preflight), GET /health, POST /send (agent header, body of at most kMaxAgentBody,
// an HttpRequest record, send_request); anything else 404. handle_agent_request blocks while a
// /send is out, so the agent runs it on a worker; answer_at_once and answer_busy never block
// and run on the accepting thread.
#pragma once

#include <optional>

#include "agent/incoming_request.h"

namespace velmora::agent {

void handle_agent_request(IncomingRequest request);

// Answers without waiting what needs neither a body nor a send (a refused origin, a
// preflight, /health, a /send without the agent header, 404) and gives back a /send, which
// handle_agent_request answers on a worker.
std::optional<IncomingRequest> answer_at_once(IncomingRequest request);

// 503 with {"error": "The local agent is busy with too many requests; try again shortly."},
// and the CORS set for an accepted origin: every worker is busy and the pool is at its cap.
void answer_busy(IncomingRequest request);

}  // namespace velmora::agent
