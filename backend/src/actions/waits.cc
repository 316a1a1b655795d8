/*
 * Builds the Awaiting for work that must not hold an action slot. In both functions `start` hands
 * the work to another part, and a shared pointer carries the result over to `then`, which runs
 * later with a new context. If the work never ran, `then` answers busy and the handler's own
 * continuation is skipped.
 */
#include "actions/waits.h"

#include <memory>
#include <optional>

#include "core/exchange_pool.h"
#include "core/limits.h"
#include "security/password_gate.h"

namespace velmora::backend {

namespace {

Failure busy() {
  Failure failure = fail(ApiError::ServiceBusy);
  failure.retry_after = kBusyRetrySeconds;
  return failure;
}

}  // namespace

Outcome after_exchange(ActionContext& ctx, outbound::Request request, outbound::TargetPolicy policy,
                       std::function<Outcome(ActionContext&, const outbound::Outcome&)> then) {
  ExchangePool& pool = ctx.services.exchanges;
  // The place is taken before the Awaiting is built, so a refusal is an ordinary Failure returned
  // at once. A full pool answers busy with a retry time; the caller's own limit answers
  // TooManyRequests.
  auto place = pool.reserve(ctx.me().id);
  if (auto* full = std::get_if<ExchangePool::Full>(&place)) {
    if (*full == ExchangePool::Full::Pool) return busy();
    return fail(ApiError::TooManyRequests, "You already have " + std::to_string(pool.max_per_user()) +
                                               " requests waiting for their answers. Let one finish, then try again.");
  }
  // Written by the pool's thread before `done`, read by `then` after it.
  auto result = std::make_shared<std::optional<outbound::Outcome>>();
  auto ticket = std::get<ExchangePool::Ticket>(std::move(place));
  Awaiting awaiting;
  // The job gets its own copies of request and policy, and a share of the result, because it may
  // still be running after this Awaiting is gone.
  awaiting.start = [&pool, ticket, request = std::move(request), policy = std::move(policy),
                    result](std::function<void()> done) {
    pool.run(
        ticket, [request, policy, result] { *result = outbound::send(request, policy); }, std::move(done));
  };
  awaiting.then = [result, then = std::move(then)](ActionContext& next) -> Outcome {
    if (!*result) return busy();  // no thread could be had for it
    return then(next, **result);
  };
  return awaiting;
}

Outcome after_password_work(ActionContext& ctx, std::function<void()> work, std::function<Outcome(ActionContext&)> then,
                            std::function<void()> not_run) {
  PasswordGate& gate = ctx.services.passwords;
  auto ran = std::make_shared<bool>(false);
  Awaiting awaiting;
  awaiting.start = [&gate, work = std::move(work), ran](std::function<void()> done) {
    // The flag is set before done() is called, since done() is what lets `then` go on and read it.
    gate.run(work, [ran, done = std::move(done)](bool did) {
      *ran = did;
      done();
    });
  };
  awaiting.then = [ran, then = std::move(then), not_run = std::move(not_run)](ActionContext& next) -> Outcome {
    if (!*ran) {
      // not_run is empty by default, and calling an empty std::function throws.
      if (not_run) not_run();
      return busy();
    }
    return then(next);
  };
  return awaiting;
}

}  // namespace velmora::backend
