// Workspaces and team against the real server: the whole life of a team workspace,
// invitations and their rules, and ids of other people's workspaces.
#include <gtest/gtest.h>

#include <sstream>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// Each test starts its own server, makes its users and then acts as one of them by passing that
// user's token to an action. Invitations travel through the mails the server writes: invite_token
// takes the last invite link sent to an address and returns what follows its final slash. It
// therefore has to run after the invite is sent, and before a second one is sent if the older
// token is wanted. parts_of splits a mail so that its headers and its first link can be checked
// apart. SQL serves to look up ids, count rows and age an invite.
std::string invite_token(const BackendProcess& server, const std::string& email) {
  auto link = server.last_link(email, "invite");
  EXPECT_EQ(link.rfind("http://localhost:4200/invite/", 0), 0u) << link;
  return link.substr(link.rfind('/') + 1);
}

// The lines of a mail file up to the blank line, and the first line of its body
// that starts with "http://".
struct MailParts {
  // Kept in the order of the mail, since the tests pick header lines by position.
  std::vector<std::string> head;
  // Stays empty when no body line starts that way.
  std::string first_link_line;
};

// One pass over the lines, with in_body recording whether the headers have ended. Lines are split
// at "\n" alone, so a separator line holding a carriage return would not count as blank.
MailParts parts_of(const std::string& mail) {
  MailParts parts;
  std::stringstream lines(mail);
  std::string line;
  bool in_body = false;
  while (std::getline(lines, line)) {
    // Only the first blank line switches over. Later ones belong to the body and match none of the
    // branches.
    if (!in_body && line.empty()) {
      in_body = true;
    } else if (!in_body) {
      parts.head.push_back(line);
    } else if (parts.first_link_line.empty() && line.rfind("http://", 0) == 0) {
      // Later links are ignored, so a link planted above the real one would be the one reported.
      parts.first_link_line = line;
    }
  }
  return parts;
}

TEST(WorkspacesTest, NamesInMailsCannotAddHeadersOrLinks) {
  BackendProcess server;
  // Copied unchanged into a header, this name would add a Bcc line, end the headers with its blank
  // line and put its own link at the start of a body line.
  const std::string inviter = "Ada\nBcc: everyone@x\n\nhttp://evil.example/verify-email?fake=1";
  auto ada = server.make_user(inviter, "ada@example.com");
  auto verify = parts_of(server.mails("ada@example.com", "verify-email").front());
  // Position 2 is the subject, after To and From. A line slipped in before it would move it.
  EXPECT_EQ(verify.head[2], "Subject: Verify your email address");
  EXPECT_EQ(verify.first_link_line.rfind("http://localhost:4200/verify-email?", 0), 0u) << verify.first_link_line;

  // The team name uses "\r\n" as well, so both kinds of line break are covered.
  auto team = make_team(server, ada, "Ops\r\nBcc: everyone@x\n\nhttp://evil.example/invite/fake");
  ASSERT_EQ(server
                .post("workspace_invite_store",
                      {{"workspace_id", team}, {"emails", "bob@example.com"}, {"role", "editor"}}, ada.token)
                .status,
            200);
  auto invite = parts_of(server.mails("bob@example.com", "invite").front());
  // The four lines are To, From, Subject and Date. An injected Bcc would make a fifth, and the
  // assertion also guards the indexes used below.
  ASSERT_EQ(invite.head.size(), 4u);
  EXPECT_EQ(invite.head[0], "To: bob@example.com");
  EXPECT_EQ(invite.head[1], "From: Velmora <no-reply@velmora.local>");
  // Each line break character becomes one space: "\n" before Bcc leaves one space in Ada's name,
  // "\r\n" leaves two in the team's, and "\n\n" leaves two before each link. The planted text
  // stays in the subject but can no longer start a line.
  EXPECT_EQ(invite.head[2],
            "Subject: \"Ada Bcc: everyone@x  http://evil.example/verify-email?fake=1\" invited you to "
            "\"Ops  Bcc: everyone@x  http://evil.example/invite/fake\" on Velmora");
  EXPECT_EQ(invite.head[3].rfind("Date: ", 0), 0u);
  EXPECT_EQ(invite.first_link_line.rfind("http://localhost:4200/invite/", 0), 0u) << invite.first_link_line;
}

// The steps depend on one another: Bob must accept before he can be given a role, and Ada must
// hand over ownership before she can leave.
TEST(WorkspacesTest, ATeamWorkspaceFromCreationToDeletion) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto bob = server.make_user("Bob", "bob@example.com");

  auto created =
      server.post("workspace_store", {{"name", "Payments"}, {"description", "Cards and refunds"}}, ada.token);
  ASSERT_EQ(created.status, 200) << created.raw;
  EXPECT_FALSE(created.body.contains("message"));
  auto id = created.body["data"]["id"].get<std::int64_t>();
  // The whole object is compared, so a field added to the reply fails here too.
  EXPECT_EQ(created.body["data"],
            nlohmann::json({{"id", id}, {"name", "Payments"}, {"description", "Cards and refunds"}, {"type", "team"}}));

  auto list = server.post("workspace_list", {}, ada.token);
  // The personal workspace is already there for a new user, so one created team makes two rows,
  // with the personal one first.
  ASSERT_EQ(list.body["data"].size(), 2u);
  EXPECT_EQ(list.body["data"][0]["type"], "personal");
  EXPECT_EQ(list.body["data"][1], nlohmann::json({{"id", id},
                                                  {"name", "Payments"},
                                                  {"description", "Cards and refunds"},
                                                  {"type", "team"},
                                                  {"role", "owner"},
                                                  {"owner_name", "Ada"},
                                                  {"members_count", 1}}));

  // Bob's address is sent in mixed case and the two addresses are separated by a comma and a
  // space. The stored invite below shows it trimmed and in lower case.
  auto sent = server.post("workspace_invite_store",
                          {{"workspace_id", id}, {"emails", "Bob@Example.com, carol@example.com"}, {"role", "editor"}},
                          ada.token);
  ASSERT_EQ(sent.status, 200) << sent.raw;
  EXPECT_EQ(sent.body["message"], "Invites sent to 2 people.");
  auto detail = server.post("workspace_data", {{"id", id}}, ada.token);
  ASSERT_EQ(detail.body["data"]["invites"].size(), 2u);
  EXPECT_EQ(detail.body["data"]["invites"][0]["email"], "bob@example.com");
  EXPECT_EQ(detail.body["data"]["my_role"], "owner");

  auto token = invite_token(server, "bob@example.com");
  // No user token is passed: the invite's token alone is enough to view it, which lets a person
  // without an account open the link.
  auto shown = server.post("workspace_invite_data", {{"token", token}});
  EXPECT_EQ(shown.body["data"], nlohmann::json({{"workspace_id", id},
                                                {"workspace_name", "Payments"},
                                                {"inviter_name", "Ada"},
                                                {"email", "bob@example.com"},
                                                {"role", "editor"},
                                                {"status", "pending"},
                                                {"has_account", true}}));
  auto carol_invite = server.post("workspace_invite_data", {{"token", invite_token(server, "carol@example.com")}});
  // Carol never registers in this test, while Bob already has an account.
  EXPECT_EQ(carol_invite.body["data"]["has_account"], false);

  // An invite is tied to its address, so even the owner who sent it cannot accept it with the
  // link.
  auto not_for_ada = server.post("workspace_invite_accept", {{"token", token}}, ada.token);
  EXPECT_EQ(not_for_ada.status, 403);
  EXPECT_EQ(not_for_ada.body["message"], "This invite is for bob@example.com. Sign in with that address to accept it.");
  auto accepted = server.post("workspace_invite_accept", {{"token", token}}, bob.token);
  ASSERT_EQ(accepted.status, 200) << accepted.raw;
  EXPECT_EQ(accepted.body["data"], nlohmann::json({{"workspace_id", id}}));
  EXPECT_EQ(server.post("workspace_invite_data", {{"token", token}}).body["data"]["status"], "accepted");
  // Accepting a second time succeeds again instead of failing, so following the link twice does no
  // harm.
  EXPECT_EQ(server.post("workspace_invite_accept", {{"token", token}}, bob.token).status, 200);

  // Bob is an editor: he sees the members but not the pending invites.
  auto bobs_view = server.post("workspace_data", {{"id", id}}, bob.token);
  EXPECT_EQ(bobs_view.body["data"]["my_role"], "editor");
  EXPECT_EQ(bobs_view.body["data"]["members"].size(), 2u);
  // Carol's invite is still pending at this point, so the empty array comes from Bob's role and
  // not from a lack of invites.
  EXPECT_EQ(bobs_view.body["data"]["invites"], nlohmann::json::array());

  // Bob becomes an admin first because the next step has him change the workspace.
  ASSERT_EQ(
      server.post("workspace_member_role", {{"workspace_id", id}, {"user_id", bob.id}, {"role", "admin"}}, ada.token)
          .status,
      200);
  // With an id, workspace_store edits that workspace instead of creating one. The null description
  // clears the earlier text, as checked below.
  ASSERT_EQ(server.post("workspace_store", {{"id", id}, {"name", "Payments team"}, {"description", nullptr}}, bob.token)
                .status,
            200);
  ASSERT_EQ(server.post("workspace_member_transfer", {{"workspace_id", id}, {"user_id", bob.id}}, ada.token).status,
            200);
  auto after = server.post("workspace_data", {{"id", id}}, ada.token).body["data"];
  // The former owner stays on as an admin, and the new owner moves to the front of the member
  // list.
  EXPECT_EQ(after["my_role"], "admin");
  EXPECT_EQ(after["members"][0]["user_id"], bob.id);
  EXPECT_EQ(after["members"][0]["role"], "owner");
  EXPECT_EQ(after["workspace"]["name"], "Payments team");
  EXPECT_EQ(after["workspace"]["description"], nullptr);

  // This attempt has to come before Ada leaves and must change nothing, because Bob still deletes
  // the workspace as its owner below.
  EXPECT_EQ(server.post("workspace_member_leave", {{"workspace_id", id}}, bob.token).body["message"],
            "The owner cannot leave. Transfer ownership first.");
  ASSERT_EQ(server.post("workspace_member_leave", {{"workspace_id", id}}, ada.token).status, 200);
  // Having left, Ada gets the same 404 as someone who was never a member.
  EXPECT_EQ(server.post("workspace_data", {{"id", id}}, ada.token).status, 404);

  ASSERT_EQ(server.post("workspace_delete", {{"id", id}}, bob.token).status, 200);
  EXPECT_EQ(server.post("workspace_data", {{"id", id}}, bob.token).status, 404);
  // Carol's unused invite goes with the workspace: its link now answers 404 instead of showing a
  // status.
  EXPECT_EQ(server.post("workspace_invite_data", {{"token", invite_token(server, "carol@example.com")}}).status, 404);
}

TEST(WorkspacesTest, AnotherPersonsWorkspaceIdIsRefusedAsNotFound) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto eve = server.make_user("Eve", "eve@example.com");
  auto team = make_team(server, ada, "Secret plans");
  // Eve has a personal workspace too, so the query needs the owner to find Ada's.
  std::int64_t personal = std::stoll(
      *server.sql("SELECT id FROM workspaces WHERE type = 'personal' AND owner_id = " + std::to_string(ada.id)));
  // Two ids that exist and one that does not must give the same answer, so that a reply never
  // tells Eve which ids are in use.
  for (std::int64_t id : std::vector<std::int64_t>{team, personal, 999}) {
    SCOPED_TRACE(id);
    auto reply = server.post("workspace_data", {{"id", id}}, eve.token);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body["message"], "This workspace does not exist, or you are not a member of it.");
    EXPECT_EQ(server.post("workspace_store", {{"id", id}, {"name", "Mine now"}}, eve.token).status, 404);
  }
  // sql returns an optional, and comparing it directly means that a missing result fails the check
  // instead of being dereferenced.
  EXPECT_EQ(server.sql("SELECT count(*) FROM workspaces WHERE name = 'Mine now'"), "0");
}

TEST(WorkspacesTest, InviteRulesAreTheServers) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto team = make_team(server, ada, "Team");
  std::string many;
  // Builds p0 to p20, which is 21 addresses and one more than the limit of 20. The comma is left
  // out before the first.
  for (int i = 0; i < 21; ++i) many += (i ? "," : "") + std::string("p") + std::to_string(i) + "@example.com";
  struct Case {
    std::string_view name;
    std::string emails, role, message;
  };
  // The bad-address case also lists a valid address. As no invite may exist after the loop, one
  // bad entry has to refuse the whole list.
  const Case cases[] = {
      {"nothing but commas", " , ,", "editor", "Enter at least one email address."},
      {"twenty-one addresses", many, "viewer", "Invite at most 20 people at a time."},
      {"a bad address", "ok@example.com, not-an-address", "viewer", "\"not-an-address\" is not a valid email address."},
      {"the owner role", "x@example.com", "owner", "Choose admin, editor or viewer."},
      {"an existing member", "ada@example.com", "viewer", "ada@example.com is already a member of this workspace."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.post("workspace_invite_store", {{"workspace_id", team}, {"emails", c.emails}, {"role", c.role}},
                             ada.token);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(reply.body["message"], c.message);
  }
  EXPECT_EQ(server.sql("SELECT count(*) FROM workspace_invites"), "0");

  // Ada is the only user on this server, so the query needs no owner to find a single row.
  auto personal = std::stoll(*server.sql("SELECT id FROM workspaces WHERE type = 'personal'"));
  auto private_space =
      server.post("workspace_invite_store",
                  {{"workspace_id", personal}, {"emails", "x@example.com"}, {"role", "viewer"}}, ada.token);
  // Ada owns this workspace and still gets 403: the refusal comes from the kind of workspace, not
  // from her role or the address.
  EXPECT_EQ(private_space.status, 403);
  EXPECT_EQ(private_space.body["message"],
            "Personal workspaces are private. Create a team workspace to invite people.");

  // Sending again renews the pending invite: new link, same single row, old link dead.
  server.post("workspace_invite_store", {{"workspace_id", team}, {"emails", "x@example.com"}, {"role", "viewer"}},
              ada.token);
  // This token must be read before the second invite is sent, because last_link would then return
  // the newer link.
  auto first = invite_token(server, "x@example.com");
  server.post("workspace_invite_store", {{"workspace_id", team}, {"emails", "x@example.com"}, {"role", "viewer"}},
              ada.token);
  auto second = invite_token(server, "x@example.com");
  EXPECT_NE(first, second);
  EXPECT_EQ(server.sql("SELECT count(*) FROM workspace_invites"), "1");
  EXPECT_EQ(server.post("workspace_invite_data", {{"token", first}}).status, 404);

  // Moves the expiry far into the past, so that the test need not wait. An expired invite can
  // still be viewed and says so, unlike a replaced one, which is not found.
  server.sql("UPDATE workspace_invites SET expires_at = 1");
  EXPECT_EQ(server.post("workspace_invite_data", {{"token", second}}).body["data"]["status"], "expired");
}

TEST(WorkspacesTest, AnInvitedPersonWhoRegistersJoinsOnceVerified) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  auto team = make_team(server, ada, "Team");
  server.post("workspace_invite_store", {{"workspace_id", team}, {"emails", "new@example.com"}, {"role", "viewer"}},
              ada.token);
  // The invite was sent before this account existed. No accept call follows, so the membership
  // below can only come from registering and verifying the invited address.
  auto newcomer = server.make_user("Nia", "new@example.com");
  auto list = server.post("workspace_list", {}, newcomer.token).body["data"];
  ASSERT_EQ(list.size(), 2u);
  // The personal workspace comes first, so the joined team is at index 1, with the role named in
  // the invite.
  EXPECT_EQ(list[1]["id"], team);
  EXPECT_EQ(list[1]["role"], "viewer");
}

TEST(WorkspacesTest, ListsAreOrderedByNameWhateverTheLetterCase) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  // The names are made out of order on purpose, and beta's id is kept for the member check further
  // down. In plain byte order "Gamma" would come before "beta" and "Alpha" before "alpha".
  // Personal leads although its name would sort last.
  auto beta = make_team(server, ada, "beta");
  make_team(server, ada, "Gamma");
  make_team(server, ada, "alpha");
  make_team(server, ada, "Alpha");
  auto list = server.post("workspace_list", {}, ada.token);
  std::vector<std::string> names;
  for (const auto& row : list.body["data"]) names.push_back(row["name"]);
  // Equal names apart from letter case keep the order they were made in.
  EXPECT_EQ(names, (std::vector<std::string>{"Personal", "alpha", "Alpha", "beta", "Gamma"}));

  // Members: by role first, then by name.
  add_member(server, ada, beta, server.make_user("Cal", "cal@example.com"), "editor");
  add_member(server, ada, beta, server.make_user("bea", "bea@example.com"), "editor");
  add_member(server, ada, beta, server.make_user("Zed", "zed@example.com"), "admin");
  add_member(server, ada, beta, server.make_user("anna", "anna@example.com"), "viewer");
  auto detail = server.post("workspace_data", {{"id", beta}}, ada.token);
  std::vector<std::string> members;
  for (const auto& row : detail.body["data"]["members"]) members.push_back(row["name"]);
  // The roles run owner, admin, editor, viewer, which puts anna last although her name would
  // follow Ada's. Among the editors bea precedes Cal, which ignores letter case and the order in
  // which they were added.
  EXPECT_EQ(members, (std::vector<std::string>{"Ada", "Zed", "bea", "Cal", "anna"}));
}

}  // namespace
}  // namespace velmora::backend::testing
