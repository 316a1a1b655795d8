// The caps of the send actions, in one place.
#pragma once

#include <cstddef>

namespace velmora::backend::sending {

// A send or its prepare, with the uploaded files of a multipart call; like the local agent's cap.
inline constexpr std::size_t kMaxSendUpload = 30 * 1024 * 1024;
// request_history_store carries the request that went out (as large as a send takes) and a
// received body of up to 10 MiB as JSON text, which may grow with escaping.
inline constexpr std::size_t kMaxHistoryCall = kMaxSendUpload + 24 * 1024 * 1024;
// The response body kept in a history entry; a longer one is cut and marked truncated.
inline constexpr std::size_t kMaxHistoryBody = 10 * 1024 * 1024;
// A response header list kept in a history entry.
inline constexpr std::size_t kMaxHistoryHeaders = 500;
// Names one environment_script_values call may write, and the length of one name.
inline constexpr std::size_t kMaxScriptWrites = 500;
inline constexpr std::size_t kMaxVariableName = 200;
// A withheld secret shorter than this is not scrubbed from a viewer's response: masking
// every occurrence of a two-letter text would wreck the response and protect nothing.
inline constexpr std::size_t kMinScrubbedSecret = 4;

}  // namespace velmora::backend::sending
