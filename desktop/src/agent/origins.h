// The origins whose pages may use the local agent, compared byte for byte.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/header.h"

namespace velmora::agent {

inline constexpr std::array<std::string_view, 5> kAgentAllowedOrigins = {
    "https://velmora.app",       // the hosted web client
    "http://localhost:4200",     // the web client's development server
    "http://127.0.0.1:4200",     // the same under the loopback address
    "http://velmora.localhost",  // the desktop window's client, where it is served over http
    "velmora://localhost",       // the desktop window's client on its own scheme
};

// The first "Origin" header's value when it is on the list; later Origin headers never count.
std::optional<std::string> accepted_origin(const std::vector<Header>& headers);

}  // namespace velmora::agent
