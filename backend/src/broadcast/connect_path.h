// The address a broadcast client opens: "/app/<key>?protocol=7&client=js&version=...".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend {

struct ConnectPath {
  std::string app_key;
  std::optional<int> protocol;  // absent when the query names none or it is not a number
};

// Reads the request target of the websocket upgrade; nullopt when it is not under /app/.
std::optional<ConnectPath> read_connect_path(std::string_view target);

}  // namespace velmora::backend
