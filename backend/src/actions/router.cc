#include "actions/router.h"

#include <iostream>
#include <memory>

#include "api/action_body.h"
#include "api/session.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kSuperAdminOnly = "Only a super-administrator can do this.";

// What every step of one call sees; kept while the action waits between its steps.
struct CallState {
  Services& services;
  std::string name;  // the action's, for the log
  nlohmann::json body = nlohmann::json::object();
  std::optional<nlohmann::ordered_json> ordered;  // for an entry marked `ordered`
  std::string_view raw_body;
  std::string authorization;  // the header, read by the first step
  std::optional<Caller> caller;
  std::string session_token;
  std::string socket_id;
  std::string client_ip;
  std::vector<UploadedPart> uploads;
  bool multipart = false;  // the call was a multipart form (its files may be none)
};

using Step = std::function<Outcome(CallState&)>;

// Runs `step` in the context of the call, with its uploads lent to the context.
Outcome with_context(CallState& call, Connection& db, const std::function<Outcome(ActionContext&)>& step) {
  ActionContext ctx{call.services,
                    db,
                    call.body,
                    call.raw_body,
                    call.ordered ? &*call.ordered : nullptr,
                    call.caller,
                    call.session_token,
                    call.socket_id,
                    call.client_ip,
                    std::move(call.uploads),
                    call.multipart};
  struct GiveBack {
    CallState& call;
    ActionContext& ctx;
    ~GiveBack() { call.uploads = std::move(ctx.uploads); }
  } give_back{call, ctx};
  return step(ctx);
}

// The first step: size, body and caller checked, then the handler.
Outcome first_step(CallState& call, const ActionEntry& entry, bool multipart) {
  std::size_t size = call.raw_body.size();
  for (const UploadedPart& part : call.uploads) size += part.bytes.size();
  if (size > entry.max_body) {
    return fail(ApiError::PayloadTooLarge, std::string(entry.too_large));
  }
  if (multipart && !entry.uploads) {
    return fail(ApiError::BadBody, "This action takes a JSON body, not a multipart form.");
  }
  if (entry.ordered) {
    // One parse: the fields are read from a copy of the tree, not from the text again.
    auto ordered = parse_ordered_action_body(call.raw_body);
    if (!ordered) return ordered.error();
    call.body = nlohmann::json(*ordered);
    call.ordered = std::move(*ordered);
  } else {
    auto body = parse_action_body(call.raw_body);
    if (!body) return body.error();
    call.body = std::move(*body);
  }

  auto lease = call.services.db.connect();
  if (entry.access != Access::Public) {
    auto token = bearer_token(call.authorization);
    if (token) call.caller = caller_for_token(*lease, *token);
    if (!call.caller) return fail(ApiError::Unauthenticated);
    call.session_token = *token;
  }
  if (entry.access == Access::SuperAdmin && !call.caller->is_super_admin) {
    return fail(ApiError::Forbidden, std::string(kSuperAdminOnly));
  }
  return with_context(call, *lease, entry.handler);
}

ActionAnswer conclude(const std::shared_ptr<CallState>& call, Outcome outcome);

// One step, with what it throws turned into its answer: a database failure is a 503,
// anything else a 500; the text goes to stderr, never to the client.
ActionAnswer guarded(const std::shared_ptr<CallState>& call, const Step& step) {
  try {
    return conclude(call, step(*call));
  } catch (const DatabaseError& e) {
    std::cerr << "velmora-backend: action " << call->name << " failed: " << e.what() << "\n";
    return answer(fail(ApiError::ServiceUnavailable));
  } catch (const std::exception& e) {
    std::cerr << "velmora-backend: action " << call->name << " failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "velmora-backend: action " << call->name << " failed\n";
  }
  return answer(fail(ApiError::Internal));
}

// The answer to a finished outcome, or, for an Awaiting, how the answer comes later:
// its wait starts once the slot is given back, and its `then` is the next step.
ActionAnswer conclude(const std::shared_ptr<CallState>& call, Outcome outcome) {
  auto* waiting = std::get_if<Awaiting>(&outcome);
  if (!waiting) return answer(std::move(outcome));
  ActionAnswer pending;
  pending.later = [call, start = std::move(waiting->start),
                   then = std::move(waiting->then)](std::function<void(AnswerStep)> resume) {
    start([call, then, resume] {
      resume([call, then] {
        return guarded(call, [&then](CallState& state) {
          auto lease = state.services.db.connect();
          return with_context(state, *lease, then);
        });
      });
    });
  };
  return pending;
}

}  // namespace

ActionAnswer run_action(Services& services, const ActionEntry& entry, const ActionCall& call) {
  auto state = std::make_shared<CallState>(CallState{services, std::string(entry.name)});
  state->raw_body = call.body;
  state->authorization = call.authorization;
  state->socket_id = call.socket_id;
  state->client_ip = call.client_ip;
  state->uploads = call.uploads;
  state->multipart = call.multipart;
  return guarded(state, [&entry, &call](CallState& s) { return first_step(s, entry, call.multipart); });
}

ActionAnswer dispatch(Services& services, const ActionCall& call) {
  const ActionEntry* entry = find_action(call.action);
  if (!entry) return answer(fail(ApiError::UnknownAction));
  return run_action(services, *entry, call);
}

}  // namespace velmora::backend
