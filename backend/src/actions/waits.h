// The parts of actions that wait outside the action slots (api/action.h, Awaiting):
// a call to another host on the exchange pool, and password work in the password gate.
// Each hands back what the handler returns; `then` goes on in a slot with the result.
#pragma once

#include <functional>

#include "api/action.h"
#include "outbound/client.h"

namespace velmora::backend {

// Sends `request` for the signed-in caller on a thread of the exchange pool, then
// `then` with what came back. Refused before anything is sent: 429 when the caller
// already has kMaxExchangesPerUser calls in flight, 503 service_busy (Retry-After)
// when the pool is full.
Outcome after_exchange(ActionContext& ctx, outbound::Request request, outbound::TargetPolicy policy,
                       std::function<Outcome(ActionContext&, const outbound::Outcome&)> then);

// Runs `work` as a job of the password gate, then `then`. When the gate cannot take
// it (its waiting room is full, or the wait ran out), the answer is 503 service_busy
// with Retry-After, `then` is not run and `not_run` is, in a slot.
Outcome after_password_work(ActionContext& ctx, std::function<void()> work, std::function<Outcome(ActionContext&)> then,
                            std::function<void()> not_run = {});

}  // namespace velmora::backend
