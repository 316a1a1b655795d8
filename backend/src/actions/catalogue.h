// The table of every action the web client calls, with who may call it and its
// handler; actions of areas not built yet have no handler and answer 404.
#pragma once

#include <span>
#include <string_view>

#include "api/action.h"

namespace velmora::backend {

enum class Access { Public, SignedIn };

struct ActionEntry {
  std::string_view name;
  Access access;
  Handler handler;  // nullptr: not available on this server yet
};

std::span<const ActionEntry> all_actions();
const ActionEntry* find_action(std::string_view name);

}  // namespace velmora::backend
