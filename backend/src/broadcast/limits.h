// Caps of the broadcast service, kept in one place.
#pragma once

#include <cstddef>

namespace velmora::backend {

// Largest websocket message a client may send. The protocol's own messages
// (subscribe with presence data, ping) stay far below it; anything bigger
// closes the connection with 1009.
inline constexpr std::size_t kMaxClientMessage = 16 * 1024;

// The protocol limits channel names to 164 characters.
inline constexpr std::size_t kMaxChannelName = 164;

// Tags one socket carries at most (a user and a few sessions that authorised it).
inline constexpr std::size_t kMaxSocketTags = 16;

// Open websocket connections, in total and from one client address, as for the API.
// Beyond either, the upgrade request is answered 503 and the connection closed; at
// most kMaxRefusedWebsockets are being answered at once, the rest are closed at once.
// The backend lowers the total to its share of the process's descriptors.
inline constexpr std::size_t kMaxWebsockets = 1024;
inline constexpr std::size_t kMaxWebsocketsPerAddress = 64;
inline constexpr std::size_t kMaxRefusedWebsockets = 64;

}  // namespace velmora::backend
