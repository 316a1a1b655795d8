#include "actions/attempt_limits.h"

#include <chrono>

#include "core/limits.h"
#include "security/rate_limiter.h"

namespace velmora::backend {

bool attempt_allowed(ActionContext& ctx, std::string_view action, AttemptLimits limits, std::string_view account) {
  auto& limiter = ctx.services.limiter;
  std::string name(action);
  return limiter.allow(name + ":" + ctx.client_ip, limits.per_client_per_minute, std::chrono::seconds(60)) &&
         limiter.allow(name + "-account:" + std::string(account), limits.per_account, kAccountWindow);
}

}  // namespace velmora::backend
