// Socket ids of the broadcast protocol: "<n>.<m>", two random decimal numbers.
#pragma once

#include <string>

namespace velmora::backend {

// A fresh random socket id from the system's secure generator; callers keep
// ids unique among live connections.
std::string random_socket_id();

}  // namespace velmora::backend
