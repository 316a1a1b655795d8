// Every cap and fixed number of the desktop program, in one place; what it shares with the
// backend (the captured body, the connect time-out) is the floor's (base/limits.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The native sender: the total time-out of one send (redirects included) is clamped into
// this range.
inline constexpr std::uint64_t kMinSendTimeoutMs = 1000;
inline constexpr std::uint64_t kMaxSendTimeoutMs = 300000;

// Record readers refuse JSON nested deeper than this.
inline constexpr int kMaxJsonDepth = 128;

// The local agent: its fixed loopback port and the largest /send body it reads.
inline constexpr std::uint16_t kAgentPort = 47123;
inline constexpr std::size_t kMaxAgentBody = 30 * 1024 * 1024;
// The agent's HTTP server: a request line with its header fields is read up to this size,
// a connection silent between requests is dropped after the idle time, a reply write gives
// up after the I/O time, and a closing connection is drained for at most the linger time.
inline constexpr std::size_t kMaxAgentRequestHead = 64 * 1024;
inline constexpr int kAgentIdleTimeoutMs = 60 * 1000;
inline constexpr int kAgentIoTimeoutMs = 30 * 1000;
inline constexpr int kAgentLingerMs = 2 * 1000;
// Deadlines that no trickle of bytes moves: a request head must be whole within the head
// time of its first byte, and a body within the body time of its head, bringing at least
// the step's bytes (or its rest) in every step time; the server reads both before any worker
// sees the request, so slow peers hold connections, never workers.
inline constexpr int kAgentHeadTimeoutMs = 10 * 1000;
inline constexpr int kAgentBodyTimeoutMs = 60 * 1000;
inline constexpr int kAgentBodyStepMs = 5 * 1000;
inline constexpr std::size_t kAgentBodyStepBytes = 64 * 1024;
// The server holds at most this many connections (every peer of the loopback listener is
// 127.0.0.1, so this is the cap per peer too; a silent one gives way to a newcomer), and the
// bodies it is reading hold at most this many bytes together.
inline constexpr std::size_t kAgentMaxConnections = 256;
inline constexpr std::size_t kAgentMaxBodyBytesHeld = 128 * 1024 * 1024;
// Each of the agent's threads (the accept thread and its workers) runs on a stack this large.
inline constexpr std::size_t kAgentThreadStack = 2 * 1024 * 1024;
// The agent's workers: one per core stays once started; a burst of slow sends grows the pool
// to at most this many, and a worker above the resident count ends after this long idle.
inline constexpr std::size_t kAgentMaxWorkers = 128;
inline constexpr int kAgentWorkerIdleMs = 30 * 1000;

// Start-up builds the application context on a thread with a stack this large.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The updater's network bounds: a stalled or endless update server must not hold a task forever.
inline constexpr long kUpdateConnectTimeoutMs = 30 * 1000;
inline constexpr long kUpdateStallSeconds = 60;  // no byte at all for this long ends the transfer
inline constexpr long kUpdateMaxRedirects = 10;
inline constexpr std::size_t kMaxUpdateManifest = 1024 * 1024;
inline constexpr std::size_t kMaxUpdateDownload = 512 * 1024 * 1024;

}  // namespace velmora
