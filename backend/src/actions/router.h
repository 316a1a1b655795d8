// The action router: POST /api/<action> with a JSON body -> one handler -> envelope.
//
// Order of checks: the action's name in the table (404 for unknown and not yet built
// ones), the body's size against the action's cap (413), multipart only where the action
// takes files (400), the body (400 for bad JSON or a non-object), the caller for actions above
// Access::Public (401 only here, for a missing or bad token; then 403 for a
// super-administrator's action called by anyone else), then the handler, which
// checks fields (422) and rights (403/404). A database failure becomes a 503, anything
// else a handler throws a 500, each with the catalogue's sentence; the text of what
// was thrown goes to stderr, never to the client.
//
// A handler that returns an Awaiting gets an answer with `later` set: once the HTTP
// layer has given the slot back and calls it, the wait starts, and when it is over
// the handler's `then` runs as the next step (in a slot again, with the same checks
// on what it throws), until a step finishes with a Success or a Failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "actions/catalogue.h"
#include "api/action.h"

namespace velmora::backend {

struct ActionCall {
  std::string action;
  std::string_view body;
  std::string authorization;  // the Authorization header, or empty
  std::string socket_id;      // the X-Socket-ID header, or empty
  std::string client_ip;
  bool multipart = false;             // the body is the multipart call's "payload" part
  std::vector<UploadedPart> uploads;  // the multipart call's other parts
};

// Answers a call to the action of that name in the table (actions/catalogue.h).
ActionAnswer dispatch(Services& services, const ActionCall& call);

// Answers a call to this entry, once it was found: body, access level, handler.
ActionAnswer run_action(Services& services, const ActionEntry& entry, const ActionCall& call);

}  // namespace velmora::backend
