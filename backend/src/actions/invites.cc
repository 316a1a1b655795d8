// Invitations: workspace_invite_store, workspace_invite_revoke,
// workspace_invite_data, workspace_invite_accept.
//
// An invite is a random token mailed as <client>/invite/<token>; the database keeps
// its digest. It lasts 7 days; sending again to a pending address renews it (new
// token, new expiry) instead of adding a second one. A revoked invite is deleted.
#include "actions/handlers.h"
#include "actions/invite_joining.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/settings.h"
#include "mail/links.h"
#include "mail/outbox.h"
#include "security/tokens.h"

namespace velmora::backend {

namespace {

std::vector<std::string> split_addresses(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    auto piece = lower_ascii(trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

struct InviteRow {
  std::int64_t id = 0;
  std::int64_t workspace_id = 0;
  std::string workspace_name;
  std::string inviter_name;
  std::string email;
  std::string role;
  std::string status;
  std::int64_t expires_at = 0;
};

std::optional<InviteRow> find_invite(Connection& db, std::string_view token) {
  auto stmt = db.prepare(
      "SELECT i.id, i.workspace_id, w.name, u.name, i.email, i.role, i.status, i.expires_at"
      " FROM workspace_invites i JOIN workspaces w ON w.id = i.workspace_id JOIN users u ON u.id = i.inviter_id"
      " WHERE i.token_hash = ?");
  stmt.bind_all(token_digest(token));
  if (!stmt.step()) return std::nullopt;
  return InviteRow{stmt.int64(0), stmt.int64(1), stmt.text(2), stmt.text(3),
                   stmt.text(4),  stmt.text(5),  stmt.text(6), stmt.int64(7)};
}

// "pending", "accepted" or "expired": the state word the invite page shows.
std::string status_of(const InviteRow& invite) {
  if (invite.status == "pending" && invite.expires_at <= now_seconds()) return "expired";
  return invite.status;
}

constexpr std::string_view kNoPendingInvite = "This invite does not exist or was already used.";

Failure invalid_invite() { return fail(ApiError::NotFound, "This invite link is not valid. It may have been cancelled."); }

}  // namespace

std::vector<std::int64_t> join_invited_workspaces(Connection& db, std::int64_t user_id, const std::string& email) {
  auto now = now_seconds();
  std::vector<std::pair<std::int64_t, std::string>> pending;
  {
    auto stmt = db.prepare(
        "SELECT workspace_id, role FROM workspace_invites WHERE email = ? AND status = 'pending' AND expires_at > ?");
    stmt.bind_all(email, now);
    while (stmt.step()) pending.emplace_back(stmt.int64(0), stmt.text(1));
  }
  std::vector<std::int64_t> joined;
  for (const auto& [workspace_id, role] : pending) {
    db.prepare("INSERT OR IGNORE INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)")
        .bind_all(workspace_id, user_id, role, now)
        .run();
    if (db.changes() == 1) joined.push_back(workspace_id);
  }
  db.prepare("UPDATE workspace_invites SET status = 'accepted', accepted_at = ?"
             " WHERE email = ? AND status = 'pending' AND expires_at > ?")
      .bind_all(now, email, now)
      .run();
  return joined;
}

void announce_joined(ActionContext& ctx, const std::vector<std::int64_t>& workspaces, std::int64_t user_id,
                     const std::string& name) {
  for (auto workspace_id : workspaces) {
    publish_change(ctx, workspace_id, "member", "joined", {{"user_id", user_id}, {"name", name}});
  }
}

Outcome workspace_invite_store(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  std::string emails_text = f.text("emails");
  std::string role_name = f.text("role");
  auto role = role_from_text(role_name);
  if (!f.has_error("role") && (!role || *role == Role::Owner)) f.add("role", "Choose admin, editor or viewer.");
  auto emails = split_addresses(emails_text);
  if (!f.has_error("emails")) {
    if (emails.empty()) {
      f.add("emails", "Enter at least one email address.");
    } else if (emails.size() > kMaxInvitesPerCall) {
      f.add("emails", "Invite at most 20 people at a time.");
    }
    for (const auto& email : emails) {
      if (!is_email_shape(email) || email.size() > kMaxEmailLength) {
        f.add("emails", "\"" + email + "\" is not a valid email address.");
      }
    }
  }
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Admin);
  if (!mine) return mine.failure();
  if (!mine->is_team()) {
    return fail(ApiError::Forbidden, "Personal workspaces are private. Create a team workspace to invite people.");
  }
  if (*role == Role::Admin && mine->role != Role::Owner) {
    return fail(ApiError::Forbidden, "Only the owner can invite admins.");
  }
  for (const auto& email : emails) {
    auto member = ctx.db.prepare(
        "SELECT 1 FROM workspace_members m JOIN users u ON u.id = m.user_id WHERE m.workspace_id = ? AND u.email = ?");
    member.bind_all(workspace_id, email);
    if (member.step()) return field_failure("emails", email + " is already a member of this workspace.");
  }

  auto now = now_seconds();
  auto expires = now + kInviteSeconds;
  nlohmann::json sent = nlohmann::json::array();
  for (const auto& email : emails) {
    std::string token = random_token();
    ctx.db.prepare("DELETE FROM workspace_invites WHERE workspace_id = ? AND email = ? AND status = 'pending'")
        .bind_all(workspace_id, email)
        .run();
    ctx.db.prepare("INSERT INTO workspace_invites (workspace_id, email, role, token_hash, inviter_id, expires_at,"
                   " created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(workspace_id, email, role_text(*role), token_digest(token), ctx.me().id, expires, now)
        .run();
    sent.push_back({{"id", ctx.db.last_insert_id()},
                    {"email", email},
                    {"role", role_text(*role)},
                    {"expires_at", iso_time(expires)}});
    ctx.services.outbox.send(
        {"invite", email, ctx.me().name + " invited you to " + mine->workspace_name + " on Velmora",
         "Hi,\n\n" + ctx.me().name + " invited you to join the workspace \"" + mine->workspace_name +
             "\" on Velmora as " + std::string(role_text(*role)) + ".\n\nOpen the invite:\n\n" +
             invite_link(ctx.services.settings.client_url, token) + "\n\nThe invite works for 7 days.\n"});
  }
  tx.commit();
  publish_change(ctx, workspace_id, "member", "invited");
  std::string message = emails.size() == 1 ? "Invite sent to " + emails.front() + "."
                                           : "Invites sent to " + std::to_string(emails.size()) + " people.";
  return Success{{{"invites", sent}}, message};
}

Outcome workspace_invite_revoke(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto stmt = ctx.db.prepare("SELECT workspace_id FROM workspace_invites WHERE id = ? AND status = 'pending'");
  stmt.bind_all(id);
  if (!stmt.step()) return fail(ApiError::NotFound, std::string(kNoPendingInvite));
  auto workspace_id = stmt.int64(0);
  // An outsider learns nothing about invites of workspaces they are not in.
  auto mine = require_role(ctx, workspace_id, Role::Admin, kNoPendingInvite);
  if (!mine) return mine.failure();
  ctx.db.prepare("DELETE FROM workspace_invites WHERE id = ?").bind_all(id).run();
  tx.commit();
  publish_change(ctx, workspace_id, "member", "invite_revoked");
  return Success{nullptr, {}};
}

Outcome workspace_invite_data(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string token = f.text("token");
  if (!f.ok()) return f.failure();
  auto invite = find_invite(ctx.db, token);
  if (!invite) return invalid_invite();
  auto account = ctx.db.prepare("SELECT 1 FROM users WHERE email = ?");
  account.bind_all(invite->email);
  return Success{{{"workspace_id", invite->workspace_id},
                  {"workspace_name", invite->workspace_name},
                  {"inviter_name", invite->inviter_name},
                  {"email", invite->email},
                  {"role", invite->role},
                  {"status", status_of(*invite)},
                  {"has_account", account.step()}},
                 {}};
}

Outcome workspace_invite_accept(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string token = f.text("token");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto invite = find_invite(ctx.db, token);
  if (!invite) return invalid_invite();
  if (lower_ascii(invite->email) != lower_ascii(ctx.me().email)) {
    return fail(ApiError::Forbidden, "This invite is for " + invite->email + ". Sign in with that address to accept it.");
  }
  bool member = member_role(ctx.db, invite->workspace_id, ctx.me().id).has_value();
  std::string status = status_of(*invite);
  if (status == "accepted" || member) {
    if (!member) return fail(ApiError::InvalidLink, "This invite has already been used.");
    return Success{{{"workspace_id", invite->workspace_id}}, {}};
  }
  if (status == "expired") return fail(ApiError::LinkExpired, "This invite has expired. Ask for a new one.");

  auto now = now_seconds();
  ctx.db.prepare("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)")
      .bind_all(invite->workspace_id, ctx.me().id, invite->role, now)
      .run();
  ctx.db.prepare("UPDATE workspace_invites SET status = 'accepted', accepted_at = ? WHERE id = ?")
      .bind_all(now, invite->id)
      .run();
  tx.commit();
  announce_joined(ctx, {invite->workspace_id}, ctx.me().id, ctx.me().name);
  return Success{{{"workspace_id", invite->workspace_id}}, {}};
}

}  // namespace velmora::backend
