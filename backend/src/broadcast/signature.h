// Channel authorisation signatures of the broadcast protocol.
//
// A private or presence subscription carries "<app key>:<signature>", where the
// signature is HMAC-SHA256 under the app secret over
// "socket_id:channel" or, for presence channels, "socket_id:channel:channel_data".
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace velmora::backend {

// Lower-case hex HMAC-SHA256 of "socket_id:channel[:channel_data]" under `secret`.
std::string channel_signature(std::string_view secret, std::string_view socket_id, std::string_view channel,
                              std::string_view channel_data = {});

// True when both texts are equal; the time taken does not depend on where they differ.
bool signatures_match(std::string_view expected, std::string_view given);

}  // namespace velmora::backend
