// The table of every action the web client calls, with who may call it, its
// handler and the largest body it takes; actions of areas not built yet have no
// handler and answer 404.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "api/action.h"
#include "core/limits.h"

namespace velmora::backend {

// Who may call an action; the router checks it before the handler runs, so a
// handler never checks it again.
enum class Access {
  Public,      // anyone; a token, if sent, is not read
  SignedIn,    // a valid session (else 401)
  SuperAdmin,  // a valid session of a user marked is_super_admin (else 401, then 403)
};

struct ActionEntry {
  std::string_view name;
  Access access;
  Handler handler;  // nullptr: not available on this server yet
  // Bodies above this are refused with 413 before they are read, whatever their framing.
  std::size_t max_body = kMaxActionBody;
};

// The largest body an action reads (with its files); every other action reads at most
// kMaxActionBody.
std::size_t body_cap(std::string_view action);

// Whether the action takes a multipart call with files (a cloud send).
bool takes_uploads(std::string_view action);

std::span<const ActionEntry> all_actions();
const ActionEntry* find_action(std::string_view name);

// The body limit of the action a POST /api/<name> names; kMaxActionBody for any other.
std::size_t action_body_limit(std::string_view name);

}  // namespace velmora::backend
