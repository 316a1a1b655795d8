// Joining the workspaces a user was invited to, shared by invitations and by
// e-mail verification (an invited person who registers joins once verified).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/action.h"

namespace velmora::backend {

// Makes the user a member of every workspace with a pending, unexpired invite for
// their address, with the invited role, and marks those invites accepted. Runs
// inside the caller's transaction; returns the workspaces joined.
std::vector<std::int64_t> join_invited_workspaces(Connection& db, std::int64_t user_id, const std::string& email);

// Tells each workspace's channel that the user joined.
void announce_joined(ActionContext& ctx, const std::vector<std::int64_t>& workspaces, std::int64_t user_id,
                     const std::string& name);

}  // namespace velmora::backend
