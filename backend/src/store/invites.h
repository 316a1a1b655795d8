// The workspace_invites table: invitations by e-mail address into a workspace.
//
// An invite is "pending" until accepted; it stops working at `expires_at`. There is
// at most one pending invite per address and workspace (put_invite replaces it).
// Addresses are stored in lower case, as users' are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/role.h"
#include "db/database.h"

namespace velmora::backend::store {

// An invite with the names its page shows.
struct InviteRow {
  std::int64_t id = 0;
  std::int64_t workspace_id = 0;
  std::string workspace_name;
  std::string inviter_name;
  std::string email;
  Role role = Role::Viewer;
  std::string status;  // "pending" or "accepted"
  std::int64_t expires_at = 0;
};

struct PendingInvite {
  std::int64_t id = 0;
  std::string email;
  Role role = Role::Viewer;
  std::int64_t expires_at = 0;
};

struct NewInvite {
  std::int64_t workspace_id = 0;
  std::string email;  // lower case
  Role role = Role::Viewer;
  std::string token_hash;
  std::int64_t inviter_id = 0;
  std::int64_t expires_at = 0;
};

// A workspace an address holds an open invite to, with the role offered.
struct OpenInvite {
  std::int64_t workspace_id = 0;
  Role role = Role::Viewer;
};

std::optional<InviteRow> find_invite_by_token(Connection& db, std::string_view token_hash);

// The workspace of a pending invite, or nullopt when there is no such pending invite.
std::optional<std::int64_t> workspace_of_pending_invite(Connection& db, std::int64_t id);

// The workspace's unexpired pending invites, oldest first.
std::vector<PendingInvite> pending_invites(Connection& db, std::int64_t workspace_id, std::int64_t now);

// The unexpired pending invites for an address, in every workspace.
std::vector<OpenInvite> open_invites_for_email(Connection& db, std::string_view email, std::int64_t now);

// Stores the invite in place of a pending one for the same address; returns its id.
std::int64_t put_invite(Connection& db, const NewInvite& invite, std::int64_t now);

void mark_invite_accepted(Connection& db, std::int64_t id, std::int64_t now);

// Marks every unexpired pending invite for the address accepted.
void mark_open_invites_accepted(Connection& db, std::string_view email, std::int64_t now);

void delete_invite(Connection& db, std::int64_t id);

}  // namespace velmora::backend::store
