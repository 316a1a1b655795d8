// handle_agent_request: answers one request that reached the local agent, exactly once.
//
// Order: origin check (403 without CORS), then the route on the exact method and target:
// OPTIONS (preflight), GET /health, POST /send (agent header, body of at most kMaxAgentBody,
// an HttpRequest record, send_request); anything else 404. The server reads a body only for
// takes_body, before the request reaches these. handle_agent_request blocks while a /send is
// out, so the agent runs it on a worker; answer_at_once and answer_busy never block and run on
// the accepting thread.
#pragma once

#include <optional>

#include "agent/incoming_request.h"
#include "agent/request_reader.h"

namespace velmora::agent {

void handle_agent_request(IncomingRequest request);

// The one request whose body the agent reads: a POST /send from an accepted origin with the
// agent header. Every other request is answered without its body.
bool takes_body(const RequestHead& head);

// Answers without waiting what needs no send (a refused origin, a preflight, /health, a /send
// without the agent header or whose body was not read, 404) and gives back a /send with its
// body, which handle_agent_request answers on a worker.
std::optional<IncomingRequest> answer_at_once(IncomingRequest request);

// 503 with {"error": "The local agent is busy with too many requests; try again shortly."},
// and the CORS set for an accepted origin: every worker is busy and the pool is at its cap.
void answer_busy(IncomingRequest request);

}  // namespace velmora::agent
