// The origins whose pages may use the local agent, compared byte for byte. Every page served
// from one of them can send through the agent (whatever listens on port 4200 of this machine
// included), so the list holds only the origins the client is really served from.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/header.h"

namespace velmora::agent {

inline constexpr std::array<std::string_view, 4> kAgentAllowedOrigins = {
    "https://velmora.app",    // the hosted web client
    "http://localhost:4200",  // the web client's development server
    "http://127.0.0.1:4200",  // the same under the loopback address
    "velmora://localhost",    // the desktop window's client, on the scheme it is loaded from
};

// The first "Origin" header's value when it is on the list; later Origin headers never count.
std::optional<std::string> accepted_origin(const std::vector<Header>& headers);

}  // namespace velmora::agent
