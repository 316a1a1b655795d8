/*
 * Decides how each request on the agent's port is answered. takes_body and answer_at_once share
 * is_send, so a body is wanted only for a request that can go on to a worker, where
 * handle_agent_request performs the send. The rest are answered at once by the same function. It
 * tests the origin first, then method and target; handle_send goes on to the agent header, the
 * body and the record.
 */
#include "agent/routes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_reply.h"
#include "agent/origins.h"
#include "base/project_version.h"
#include "limits/limits.h"
#include "records/record_json.h"
#include "sender/sender.h"

namespace velmora::agent {

namespace {

using nlohmann::json;

// Looks at every header of that name, not just the first. A browser page on another origin cannot
// add it without a preflight.
bool has_agent_header(const std::vector<Header>& headers) {
  for (const Header& header : headers) {
    if (equals_ignore_case(header.name, "X-Velmora-Agent") && header.value == "1") return true;
  }
  return false;
}

bool is_send(std::string_view method, std::string_view target, const std::vector<Header>& headers) {
  return method == "POST" && target == "/send" && has_agent_header(headers) && accepted_origin(headers);
}

void reply_busy(IncomingRequest request, const std::optional<std::string>& origin) {
  agent_reply(std::move(request), 503,
              json{{"error", "The local agent is busy with too many requests; try again shortly."}}, origin);
}

void handle_send(IncomingRequest request, const std::string& origin) {
  // Comes before the body checks: takes_body declines a request without this header, so its body
  // is left unread and would otherwise be answered 413.
  if (!has_agent_header(request.headers())) {
    agent_reply(std::move(request), 400, json{{"error", "Missing X-Velmora-Agent header."}}, origin);
    return;
  }
  if (request.body_status() == BodyStatus::NoRoom) {
    reply_busy(std::move(request), origin);
    return;
  }
  // Read does not mean whole, as a body beyond the server's cap has that status too, so the size
  // is tested as well.
  if (request.body_status() == BodyStatus::Failed || request.body().size() > kMaxAgentBody) {
    agent_reply(std::move(request), 413, json{{"error", "The request is too large for the agent."}}, origin);
    return;
  }
  Result<HttpRequest> record = read_http_request(request.body());
  if (!record) {
    agent_reply(std::move(request), 400, json{{"error", "Bad request: " + record.error()}}, origin);
    return;
  }
  const Result<HttpResponse> sent = send_request(std::move(record.value()));
  // A failed send is still a 200: the caller tells the outcomes apart by the member, "error" or
  // "response".
  if (!sent) {
    agent_reply(std::move(request), 200, json{{"error", sent.error()}}, origin);
    return;
  }
  agent_reply(std::move(request), 200, json{{"response", write_http_response_value(*sent)}}, origin);
}

}  // namespace

bool takes_body(const RequestHead& head) { return is_send(head.method, head.target, head.headers); }

std::optional<IncomingRequest> answer_at_once(IncomingRequest request) {
  // What is not handed back never reaches send_request: a POST to /send without the agent header
  // ends at 400, a NoRoom body at 503 and a Failed one at 413. The accepting thread therefore
  // never waits for a send.
  if (is_send(request.method(), request.target(), request.headers()) && request.body_status() == BodyStatus::Read) {
    return request;
  }
  request.answer_without_waiting();
  handle_agent_request(std::move(request));
  return std::nullopt;
}

void answer_busy(IncomingRequest request) {
  // Read before the request is moved, since the order in which a call's arguments are evaluated is
  // not fixed.
  const std::optional<std::string> origin = accepted_origin(request.headers());
  request.answer_without_waiting();
  reply_busy(std::move(request), origin);
}

void handle_agent_request(IncomingRequest request) {
  const std::optional<std::string> origin = accepted_origin(request.headers());
  if (!origin) {
    agent_reply(std::move(request), 403, json{{"error", "This origin may not use the Velmora agent."}}, std::nullopt);
    return;
  }
  const std::string method = request.method();
  const std::string target = request.target();
  // Matches whatever the target is, so a preflight for an unknown path is not a 404.
  if (method == "OPTIONS") {
    agent_preflight_reply(std::move(request), *origin);
  } else if (method == "GET" && target == "/health") {
    agent_reply(std::move(request), 200, json{{"app", "Velmora Desktop"}, {"version", VELMORA_VERSION}}, origin);
  } else if (method == "POST" && target == "/send") {
    handle_send(std::move(request), *origin);
  } else {
    agent_reply(std::move(request), 404, json{{"error", "Not found."}}, origin);
  }
}

}  // namespace velmora::agent
