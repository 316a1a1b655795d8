// POST /api/broadcasting/auth: signs a connection's subscription to a channel.
//
// The broadcast client posts socket_id and channel_name form-encoded, with the
// caller's bearer token. Only presence channels of workspaces are signed, and only
// for members: {"auth": "<key>:<signature>", "channel_data": "<member JSON>"}, the
// member being {"user_id", "user_info": {"id", "name", "role"}}. Public channels
// need no authorisation and are refused here like any other name. The socket is
// tagged with the user and the session (realtime/change_feed.h), so that signing
// out or losing access closes it.
#pragma once

#include <string>

#include "api/action.h"

namespace velmora::backend {

struct ChannelAuthCall {
  std::string socket_id;
  std::string channel_name;
  std::string authorization;  // the Authorization header, or empty
};

ActionAnswer authorize_channel(Services& services, const std::string& broadcast_key,
                               const std::string& broadcast_secret, const ChannelAuthCall& call);

}  // namespace velmora::backend
