// The caps of the send actions, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/limits.h"

namespace velmora::backend::sending {

// A send or its prepare, with the uploaded files of a multipart call; like the local agent's cap.
inline constexpr std::size_t kMaxSendUpload = 30 * 1024 * 1024;
// The response body kept in a history entry (1 MiB); a longer one is cut at a character
// boundary and the entry's response is marked truncated. The response itself is shown whole.
inline constexpr std::size_t kMaxHistoryBody = 1024 * 1024;
// History entries kept per user and workspace; past this the oldest go.
inline constexpr std::int64_t kHistoryEntriesKept = 500;
// request_history_store carries the request as the prepare step took it (at most a cloud
// send's size) and a received text body of up to kMaxCapturedBody bytes as JSON text, in
// which a control character becomes a six-byte escape, beside the response's head. The
// call is taken whole however the body escapes, and only the history copy is cut.
inline constexpr std::size_t kMaxHistoryResponseHead = 1024 * 1024;
inline constexpr std::size_t kMaxHistoryCall = kMaxSendUpload + 6 * kMaxCapturedBody + kMaxHistoryResponseHead;
// A response header list kept in a history entry.
inline constexpr std::size_t kMaxHistoryHeaders = 500;
// Names one environment_script_values call may write, and the length of one name.
inline constexpr std::size_t kMaxScriptWrites = 500;
inline constexpr std::size_t kMaxVariableName = 200;
// A withheld secret shorter than this is not scrubbed from a viewer's response: masking
// every occurrence of a two-letter text would wreck the response and protect nothing.
inline constexpr std::size_t kMinScrubbedSecret = 4;

}  // namespace velmora::backend::sending
