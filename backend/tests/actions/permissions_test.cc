// Who may do what: every workspace action called by the owner, an admin, an editor,
// a viewer and an outsider, on a fresh team workspace each time. A refused call
// must leave the workspace exactly as it was.
#include <gtest/gtest.h>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// Posts workspace actions to a backend server and checks that each reply fits the caller's role.
// The values of Caller index people, kCallerNames and Case::expected alike, so the three must keep
// the same order. SetUp creates the users, fresh_team builds a workspace with known members and
// one invite, body_for writes a request that fits it, and snapshot reads it back as the owner. The
// table test takes those steps for every pair of action and caller; the other two tests send
// requests of their own to a single team.
enum Caller { Owner, Admin, Editor, Viewer, Outsider };
constexpr const char* kCallerNames[] = {"owner", "admin", "editor", "viewer", "outsider"};

struct Team {
  std::int64_t id = 0;
  // Kept because workspace_invite_revoke names the invite itself, not the workspace.
  std::int64_t pending_invite = 0;
};

// One row of the table: {200, 403, 403, 403, 404} lets in the owner alone, refuses the other
// members and tells an outsider that nothing was found.
struct Case {
  std::string_view action;
  int expected[5];  // by Caller
};

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order has to follow Caller, since people[Admin] must be Adam. No role is given here;
    // that happens per team in fresh_team.
    people = {server.make_user("Olga", "olga@example.com"), server.make_user("Adam", "adam@example.com"),
              server.make_user("Edna", "edna@example.com"), server.make_user("Vic", "vic@example.com"),
              server.make_user("Xena", "xena@example.com")};
    // Tara is the member acted upon. She stays out of people so that in the table test a role
    // change, removal or transfer never names its own caller.
    target = server.make_user("Tara", "tara@example.com");
  }

  // Members and the pending invite are written directly: this many invites from one
  // account would (rightly) run into its invite limit.
  Team fresh_team() {
    Team team;
    // The owner is missing from the rows inserted below, so the owner's membership has to come
    // from this call.
    team.id = make_team(server, people[Owner], "Team");
    auto ws = std::to_string(team.id);
    const std::pair<const TestUser*, const char*> members[] = {
        {&people[Admin], "admin"}, {&people[Editor], "editor"}, {&people[Viewer], "viewer"}, {&target, "viewer"}};
    // Xena gets no row, which is what makes her the outsider. Tara joins as a second viewer, so
    // making her an editor is a real change.
    for (const auto& [member, role] : members) {
      server.sql("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (" + ws + ", " +
                 std::to_string(member->id) + ", '" + role + "', 0)");
    }
    // The token hash carries the workspace id, so the invites of successive teams differ: team 7
    // gets 'unused-7'.
    server.sql(
        "INSERT INTO workspace_invites (workspace_id, email, role, token_hash, inviter_id, expires_at,"
        " created_at) VALUES (" +
        ws + ", 'pending@example.com', 'viewer', 'unused-" + ws + "', " + std::to_string(people[Owner].id) +
        ", 4102444800, 0)");
    // The highest id is the invite just inserted, as nothing else writes invites in between. That
    // insert also means there is a value to dereference.
    team.pending_invite = std::stoll(*server.sql("SELECT max(id) FROM workspace_invites"));
    return team;
  }

  // Builds a request that is valid in itself, so the status depends on who sends it and not on bad
  // input. An action without a branch here gets an empty object, so a new table row usually needs
  // a branch too.
  nlohmann::json body_for(std::string_view action, const Team& team) const {
    if (action == "workspace_data" || action == "workspace_delete") return {{"id", team.id}};
    if (action == "workspace_store") return {{"id", team.id}, {"name", "Renamed"}, {"description", "x"}};
    if (action == "workspace_member_role")
      return {{"workspace_id", team.id}, {"user_id", target.id}, {"role", "editor"}};
    if (action == "workspace_member_remove" || action == "workspace_member_transfer") {
      return {{"workspace_id", team.id}, {"user_id", target.id}};
    }
    // No user id is sent: the one who leaves is the caller, known by the token.
    if (action == "workspace_member_leave") return {{"workspace_id", team.id}};
    if (action == "workspace_invite_store") {
      return {{"workspace_id", team.id}, {"emails", "fresh@example.com"}, {"role", "viewer"}};
    }
    if (action == "workspace_invite_revoke") return {{"id", team.pending_invite}};
    return nlohmann::json::object();
  }

  // Reads as the owner whoever made the tested call, so both sides of a comparison come from the
  // same point of view.
  nlohmann::json snapshot(const Team& team) const {
    return server.post("workspace_data", {{"id", team.id}}, people[Owner].token).body;
  }

  // The test framework builds a new fixture for each TEST_F, so every test has its own server and
  // users.
  BackendProcess server;
  std::vector<TestUser> people;
  TestUser target;
};

TEST_F(PermissionsTest, EveryWorkspaceActionByEveryRole) {
  // Nine actions by five callers make 45 calls. Leaving is the one action the owner is refused
  // while the other members are allowed it, and an outsider gets 404 throughout, never 403.
  const Case cases[] = {
      //                            owner admin editor viewer outsider
      {"workspace_data", {200, 200, 200, 200, 404}},
      {"workspace_store", {200, 200, 403, 403, 404}},
      {"workspace_delete", {200, 403, 403, 403, 404}},
      {"workspace_member_role", {200, 200, 403, 403, 404}},
      {"workspace_member_remove", {200, 200, 403, 403, 404}},
      {"workspace_member_leave", {403, 200, 200, 200, 404}},
      {"workspace_member_transfer", {200, 403, 403, 403, 404}},
      {"workspace_invite_store", {200, 200, 403, 403, 404}},
      {"workspace_invite_revoke", {200, 200, 403, 403, 404}},
  };
  for (const auto& c : cases) {
    for (int who = Owner; who <= Outsider; ++who) {
      SCOPED_TRACE(std::string(c.action) + " by the " + kCallerNames[who]);
      // A permitted call changes or deletes its team, so a shared one would spoil the calls after
      // it: once the owner's workspace_delete succeeds, the admin would have nothing left to be
      // refused on.
      auto team = fresh_team();
      auto before = snapshot(team);
      auto reply = server.post(std::string(c.action), body_for(c.action, team), people[who].token);
      EXPECT_EQ(reply.status, c.expected[who]) << reply.raw;
      // Permitted calls are left out because they are meant to change the team, and workspace_data
      // because it only reads.
      if (c.expected[who] != 200 && c.action != "workspace_data") {
        EXPECT_EQ(snapshot(team), before);
      }
    }
  }
}

// The refused rows can share one team, since none of them may change it. The order matters
// afterwards: the owner first makes Tara an admin, and only then does the admin try to remove her.
TEST_F(PermissionsTest, AdminsAreManagedOnlyByTheOwner) {
  auto team = fresh_team();
  auto& admin = people[Admin];
  struct Row {
    std::string_view name;
    std::string action;
    nlohmann::json body;
    std::string message;
  };
  const Row rows[] = {
      {"an admin promoting to admin",
       "workspace_member_role",
       {{"workspace_id", team.id}, {"user_id", target.id}, {"role", "admin"}},
       "Only the owner can make someone an admin."},
      {"an admin inviting an admin",
       "workspace_invite_store",
       {{"workspace_id", team.id}, {"emails", "boss@example.com"}, {"role", "admin"}},
       "Only the owner can invite admins."},
      {"an admin changing their own role",
       "workspace_member_role",
       {{"workspace_id", team.id}, {"user_id", admin.id}, {"role", "viewer"}},
       "You cannot change your own membership here."},
      {"an admin removing the owner",
       "workspace_member_remove",
       {{"workspace_id", team.id}, {"user_id", people[Owner].id}},
       "The owner's role changes only when ownership is transferred."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto reply = server.post(row.action, row.body, admin.token);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body["message"], row.message);
  }
  auto second_admin =
      server.post("workspace_member_role", {{"workspace_id", team.id}, {"user_id", target.id}, {"role", "admin"}},
                  people[Owner].token);
  EXPECT_EQ(second_admin.status, 200);
  // The table test lets an admin remove Tara as a viewer, so the 403 here comes from her new role.
  auto touch_admin =
      server.post("workspace_member_remove", {{"workspace_id", team.id}, {"user_id", target.id}}, admin.token);
  EXPECT_EQ(touch_admin.status, 403);
  EXPECT_EQ(touch_admin.body["message"], "Only the owner can manage admins.");
}

TEST_F(PermissionsTest, TheListShowsOnlyTheCallersWorkspaces) {
  auto team = fresh_team();
  auto ids = [&](const TestUser& user) {
    std::vector<std::int64_t> out;
    auto reply = server.post("workspace_list", {}, user.token);
    for (const auto& row : reply.body["data"]) out.push_back(row["id"]);
    return out;
  };
  for (int who = Owner; who <= Viewer; ++who) {
    SCOPED_TRACE(kCallerNames[who]);
    auto mine = ids(people[who]);
    // One workspace is the team and the other is one the user had before it, as the outsider, who
    // never joined the team, still lists one.
    EXPECT_EQ(mine.size(), 2u);
    EXPECT_NE(std::find(mine.begin(), mine.end(), team.id), mine.end());
  }
  EXPECT_EQ(ids(people[Outsider]).size(), 1u);
}

}  // namespace
}  // namespace velmora::backend::testing
