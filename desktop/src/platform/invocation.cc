/*
 * Passes one answer to the sink, on the thread that gives it. Copies of a Reply share one State,
 * so exchange() lets a single caller through even when threads race.
 */
#include "platform/invocation.h"

#include <atomic>

namespace velmora::platform {

struct Reply::State {
  Sink sink;
  std::atomic<bool> answered{false};
};

Reply::Reply(Sink sink) : m_state(std::make_shared<State>()) { m_state->sink = std::move(sink); }

void Reply::resolve(std::string json, std::optional<LongText> long_text) const {
  if (!m_state->answered.exchange(true)) m_state->sink(Outcome::Resolve, std::move(json), std::move(long_text));
}

void Reply::reject(std::string text) const {
  if (!m_state->answered.exchange(true)) m_state->sink(Outcome::Reject, std::move(text), std::nullopt);
}

}  // namespace velmora::platform
