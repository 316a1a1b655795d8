// Invitations: workspace_invite_store, workspace_invite_revoke,
// workspace_invite_data, workspace_invite_accept.
//
// An invite is a random token mailed as <client>/invite/<token>; the database keeps
// its digest. It lasts 7 days; sending again to a pending address renews it (new
// token, new expiry) instead of adding a second one. A revoked invite is deleted.
// Sending counts against the client's and the inviting account's limits, and the
// names in an invite mail are quoted text, never lines of their own.
#include "store/invites.h"
#include "actions/attempt_limits.h"
#include "actions/handlers.h"
#include "actions/invite_joining.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "base/ascii.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/settings.h"
#include "mail/headers.h"
#include "mail/links.h"
#include "mail/outbox.h"
#include "security/tokens.h"
#include "store/members.h"
#include "store/users.h"

namespace velmora::backend {

namespace {

std::vector<std::string> split_addresses(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // After a trailing comma start equals the size: for "a," it becomes 2, where substr still yields
  // an empty piece instead of throwing, and that piece is dropped.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    auto piece =
        ascii_lower(trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The database holds digests, so the token from the link is hashed before the lookup. A found row
// may already be used or out of date; callers have to look at status_of as well.
std::optional<store::InviteRow> find_invite(Connection& db, std::string_view token) {
  return store::find_invite_by_token(db, token_digest(token));
}

// "pending", "accepted" or "expired": the state word the invite page shows.
std::string status_of(const store::InviteRow& invite) {
  // Expiry is worked out on reading, so a stored "pending" may already be over. The end is
  // exclusive: with expires_at 1000 the invite is pending at 999 and expired at 1000. An accepted
  // invite stays "accepted" however old it is.
  if (invite.status == "pending" && invite.expires_at <= now_seconds()) return "expired";
  return invite.status;
}

constexpr std::string_view kNoPendingInvite = "This invite does not exist or was already used.";

Failure invalid_invite() {
  return fail(ApiError::NotFound, "This invite link is not valid. It may have been cancelled.");
}

}  // namespace

// The result lists only workspaces where the insert reported a new member, so someone who already
// belonged to one is not announced as joining it again.
std::vector<std::int64_t> join_invited_workspaces(Connection& db, std::int64_t user_id, const std::string& email) {
  auto now = now_seconds();
  std::vector<std::int64_t> joined;
  for (const auto& invite : store::open_invites_for_email(db, email, now)) {
    if (store::insert_member_if_absent(db, invite.workspace_id, user_id, invite.role, now)) {
      joined.push_back(invite.workspace_id);
    }
  }
  // Uses the same `now` as the query above. With a later time, an invite running out in between
  // could give a membership and yet not be marked.
  store::mark_open_invites_accepted(db, email, now);
  return joined;
}

// To be called after the commit, as workspace_invite_accept does, so that no channel hears of a
// membership that is not stored.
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
  // Owner is a readable role but is refused here, because ownership moves only by transfer. Once
  // f.ok() has passed, `role` is known to hold a value, which the dereferences below rely on.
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
  // Asked once per call, not once per address, and only after the fields are valid, so a mistyped
  // form uses up no attempt. A refusal further down, such as a missing role, comes after the
  // attempt was admitted.
  if (auto admitted = admit_attempt(ctx, "invite", {kInvitesPerMinute, kInvitesPerAccount, Newcomers::Counted},
                                    std::to_string(ctx.me().id));
      !admitted) {
    return admitted.error();
  }

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Admin);
  if (!mine) return mine.error();
  if (!mine->is_team()) {
    return fail(ApiError::Forbidden, "Personal workspaces are private. Create a team workspace to invite people.");
  }
  // An admin may invite editors and viewers; without this check an admin could create other admins
  // by invitation, which workspace_member_role also refuses.
  if (*role == Role::Admin && mine->role != Role::Owner) {
    return fail(ApiError::Forbidden, "Only the owner can invite admins.");
  }
  // The whole list is checked before the first invite is written or mailed. One existing member
  // among five addresses therefore refuses the call, and none of the five gets a mail.
  for (const auto& email : emails) {
    if (store::email_is_member(ctx.db, workspace_id, email)) {
      return field_failure("emails", email + " is already a member of this workspace.");
    }
  }

  auto now = now_seconds();
  auto expires = now + kInviteSeconds;
  nlohmann::json sent = nlohmann::json::array();
  for (const auto& email : emails) {
    // The plain token exists only during this pass: the store receives its digest and the mail its
    // link. It is not in the answer either, so a lost link can only be replaced by a new invite.
    std::string token = random_token();
    auto invite_id =
        store::put_invite(ctx.db, {workspace_id, email, *role, token_digest(token), ctx.me().id, expires}, now);
    sent.push_back(
        {{"id", invite_id}, {"email", email}, {"role", role_text(*role)}, {"expires_at", iso_time(expires)}});
    std::string inviter = quoted_name(ctx.me().name);
    std::string workspace = quoted_name(mine->workspace_name);
    ctx.services.outbox.send({"invite", email, inviter + " invited you to " + workspace + " on Velmora",
                              "Hi,\n\n" + inviter + " invited you to join the workspace " + workspace +
                                  " on Velmora as " + std::string(role_text(*role)) + ".\n\nOpen the invite:\n\n" +
                                  invite_link(ctx.services.settings.client_url, token) +
                                  "\n\nThe invite works for 7 days.\n"});
  }
  tx.commit();
  // Published after the commit, so a client that reloads on this event finds the new invites.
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
  // The body names only the invite, so its workspace has to be found first; the role can be
  // checked only against that.
  auto workspace_id = store::workspace_of_pending_invite(ctx.db, id);
  if (!workspace_id) return fail(ApiError::NotFound, std::string(kNoPendingInvite));
  // An outsider learns nothing about invites of workspaces they are not in.
  auto mine = require_role(ctx, *workspace_id, Role::Admin, kNoPendingInvite);
  if (!mine) return mine.error();
  store::delete_invite(ctx.db, id);
  tx.commit();
  publish_change(ctx, *workspace_id, "member", "invite_revoked");
  return Success{nullptr, {}};
}

// Needs the token but no membership, since the person invited is usually not a member yet. Used
// and expired invites are answered too, told apart by `status`; only an unknown token fails.
Outcome workspace_invite_data(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string token = f.text("token");
  if (!f.ok()) return f.failure();
  auto invite = find_invite(ctx.db, token);
  if (!invite) return invalid_invite();
  return Success{{{"workspace_id", invite->workspace_id},
                  {"workspace_name", invite->workspace_name},
                  {"inviter_name", invite->inviter_name},
                  {"email", invite->email},
                  {"role", role_text(invite->role)},
                  {"status", status_of(*invite)},
                  {"has_account", store::email_has_account(ctx.db, invite->email)}},
                 {}};
}

Outcome workspace_invite_accept(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string token = f.text("token");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto invite = find_invite(ctx.db, token);
  if (!invite) return invalid_invite();
  // The link alone is not enough: the signed-in account must have the invited address, compared
  // without regard to ASCII case.
  if (ascii_lower(invite->email) != ascii_lower(ctx.me().email)) {
    return fail(ApiError::Forbidden,
                "This invite is for " + invite->email + ". Sign in with that address to accept it.");
  }
  bool member = store::member_role(ctx.db, invite->workspace_id, ctx.me().id).has_value();
  std::string status = status_of(*invite);
  // Accepting twice is harmless: the second call finds the caller a member and answers with the
  // workspace as before. Someone who accepted and was later removed is no member, so the used
  // invite does not let them back in. This comes before the expiry check, so a member is not told
  // that an old link has expired.
  if (status == "accepted" || member) {
    if (!member) return fail(ApiError::InvalidLink, "This invite has already been used.");
    return Success{{{"workspace_id", invite->workspace_id}}, {}};
  }
  if (status == "expired") return fail(ApiError::LinkExpired, "This invite has expired. Ask for a new one.");

  auto now = now_seconds();
  // Reached only by a non-member with a pending invite. The membership and the mark are committed
  // together, so an invite cannot admit someone and remain open.
  store::insert_member(ctx.db, invite->workspace_id, ctx.me().id, invite->role, now);
  store::mark_invite_accepted(ctx.db, invite->id, now);
  tx.commit();
  announce_joined(ctx, {invite->workspace_id}, ctx.me().id, ctx.me().name);
  return Success{{{"workspace_id", invite->workspace_id}}, {}};
}

}  // namespace velmora::backend
