// The table of every action the web client calls, with who may call it, its
// handler and the largest body it takes.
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
  Handler handler;
  // The largest body it reads (a multipart call's files included); the HTTP layer
  // refuses a bigger one with 413 before reading it, whatever its framing. A row
  // that takes more says so: {"import_store", S, import_store, 25 * kMiB}.
  std::size_t max_body = kMaxActionBody;
  std::string_view too_large;  // the 413's own sentence, where the row has one
  bool uploads = false;        // takes a multipart call with files (a send, or its prepare)
  // Stores JSON from its body as sent: the router also keeps the body with its keys in sent
  // order (ActionContext::ordered), from the same parse.
  bool ordered = false;
};

// The largest body a POST /api/<action> may carry: the row's max_body, kMaxActionBody
// for a name not in the table.
std::size_t body_cap(std::string_view action);

// The sentence of a 413 beyond body_cap where the action has one of its own, else empty.
std::string_view too_large_sentence(std::string_view action);

std::span<const ActionEntry> all_actions();
const ActionEntry* find_action(std::string_view name);

}  // namespace velmora::backend
