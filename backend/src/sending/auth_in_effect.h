// Which authorisation a send uses. A request's own record holds unless its type is
// "inherit" (also a record without a type, or none at all); then the nearest container
// above the saved request that sets one of its own: its folders, nearest first, then its
// collection. A request that is not saved, or whose containers all inherit, sends none.
#pragma once

#include <span>

#include <nlohmann/json.hpp>

namespace velmora::backend::sending {

// `inherited`: the stored auth records from the request's parent up to its collection.
nlohmann::json auth_in_effect(const nlohmann::json& own, std::span<const nlohmann::json> inherited);

}  // namespace velmora::backend::sending
