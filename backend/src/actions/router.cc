#include "actions/router.h"

#include <iostream>

#include "api/action_body.h"
#include "api/session.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kSuperAdminOnly = "Only a super-administrator can do this.";

Outcome run(Services& services, const ActionEntry& entry, const ActionCall& call) {
  std::size_t size = call.body.size();
  for (const UploadedPart& part : call.uploads) size += part.bytes.size();
  if (size > entry.max_body) {
    return fail(ApiError::PayloadTooLarge, std::string(entry.too_large));
  }
  if (call.multipart && !entry.uploads) {
    return fail(ApiError::BadBody, "This action takes a JSON body, not a multipart form.");
  }
  auto body = parse_action_body(call.body);
  if (!body) return body.failure();

  auto lease = services.db.connect();
  ActionContext ctx{services, *lease,         *body,          call.body,    std::nullopt,
                    {},       call.socket_id, call.client_ip, call.uploads, call.multipart};
  if (entry.access != Access::Public) {
    auto token = bearer_token(call.authorization);
    if (token) ctx.caller = caller_for_token(*lease, *token);
    if (!ctx.caller) return fail(ApiError::Unauthenticated);
    ctx.session_token = *token;
  }
  if (entry.access == Access::SuperAdmin && !ctx.caller->is_super_admin) {
    return fail(ApiError::Forbidden, std::string(kSuperAdminOnly));
  }
  return entry.handler(ctx);
}

}  // namespace

ActionAnswer run_action(Services& services, const ActionEntry& entry, const ActionCall& call) {
  try {
    return answer(run(services, entry, call));
  } catch (const DatabaseError& e) {
    std::cerr << "velmora-backend: action " << entry.name << " failed: " << e.what() << "\n";
    return answer(fail(ApiError::ServiceUnavailable));
  } catch (const std::exception& e) {
    std::cerr << "velmora-backend: action " << entry.name << " failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "velmora-backend: action " << entry.name << " failed\n";
  }
  return answer(fail(ApiError::Internal));
}

ActionAnswer dispatch(Services& services, const ActionCall& call) {
  const ActionEntry* entry = find_action(call.action);
  if (!entry) return answer(fail(ApiError::UnknownAction));
  return run_action(services, *entry, call);
}

}  // namespace velmora::backend
