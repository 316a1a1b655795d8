// RFC 3339 §5.6 date-time texts, as the update manifest's `pub_date` carries them.
// Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Empty when the text is a full RFC 3339 date-time, else a description of the first fault.
std::optional<std::string> rfc3339_fault(std::string_view text);

}  // namespace velmora
