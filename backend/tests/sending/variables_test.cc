// The variable sources of a send: current over initial, disabled rows, the viewer's
// withheld secrets, the request's own values; and which authorisation a send inherits.
#include <gtest/gtest.h>

#include "sending/auth_in_effect.h"
#include "sending/variables.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::json;

// Calls make_sources and auth_in_effect on values built by hand. The first turns the request's own
// JSON values and two lists of variable rows into the Sources that substitution reads, marking
// secrets according to the caller's access. The second picks one authorisation record out of the
// request's own and those of its containers. Both are checked through their return values alone.
TEST(VariableSources, CurrentOverInitialAndSecretsWithheldFromViewersOnly) {
  // The rows cover one rule each: host has a current value that beats its initial one, and its
  // later duplicate is ignored; token is a secret with no current value; own is a secret with one;
  // off is disabled.
  const std::vector<VariableRow> environment = {
      {"host", "shared.example.com", "mine.example.com"}, {"token", "team-secret", std::nullopt, true},
      {"own", "team-secret-2", "my-own-secret", true},    {"off", "never", std::nullopt, false, false},
      {"host", "second row loses", std::nullopt},
  };
  const std::vector<VariableRow> globals = {{"region", "eu", std::nullopt},
                                            {"gsecret", "g-secret", std::nullopt, true}};
  struct Case {
    const char* name;
    SecretAccess access;
    bool token_withheld;
    bool global_withheld;
  };
  for (const Case& c :
       {Case{"editor", SecretAccess::Clear, false, false}, Case{"viewer", SecretAccess::Withheld, true, true}}) {
    SCOPED_TRACE(c.name);
    const Sources s = make_sources(json::object(), environment, globals, c.access);
    EXPECT_EQ(s.environment.at("host").text, "mine.example.com");
    // The text is present for a viewer too: withheld marks the value and does not remove it.
    EXPECT_EQ(s.environment.at("token").text, "team-secret");
    EXPECT_EQ(s.environment.at("token").withheld, c.token_withheld);
    // A viewer's own current value is theirs to see.
    EXPECT_EQ(s.environment.at("own").text, "my-own-secret");
    EXPECT_FALSE(s.environment.at("own").withheld);
    // A disabled row leaves no entry at all, not an empty one.
    EXPECT_FALSE(s.environment.contains("off"));
    EXPECT_EQ(s.globals.at("region").text, "eu");
    EXPECT_EQ(s.globals.at("gsecret").withheld, c.global_withheld);
  }
}

TEST(VariableSources, TheRequestsOwnValuesAsText) {
  const Sources s = make_sources(json{{"a", "text"}, {"n", 42}, {"b", true}, {"z", nullptr}, {"o", {{"x", 1}}}}, {}, {},
                                 SecretAccess::Withheld);
  // Numbers and booleans become their JSON text, while the null z and the object o are dropped.
  EXPECT_EQ(s.local, (std::map<std::string, std::string, std::less<>>{{"a", "text"}, {"b", "true"}, {"n", "42"}}));
  // A null JSON in place of an object counts as no values.
  EXPECT_TRUE(make_sources(json(), {}, {}, SecretAccess::Clear).local.empty());
}

TEST(AuthInEffect, TheRequestsOwnThenTheNearestContainerThenNone) {
  const json bearer = {{"type", "bearer"}, {"bearer", {{"token", "t"}}}};
  const json basic = {{"type", "basic"}};
  const json inherit = {{"type", "inherit"}};
  const json none = {{"type", "none"}};
  struct Case {
    const char* name;
    json own;
    std::vector<json> inherited;
    json want;
  };
  // A record of type none is an answer and ends the search, while inherit, a missing type or a
  // null passes it on. With inherited {inherit, bearer, basic} the first is passed over, bearer is
  // taken and basic is not reached.
  const Case cases[] = {
      {"own record", bearer, {basic}, bearer},
      {"own none is kept", none, {basic}, none},
      {"inherit takes the collection's", inherit, {basic}, basic},
      {"a record without a type inherits", json{{"bearer", {{"token", "x"}}}}, {basic}, basic},
      {"no record inherits", json(), {basic}, basic},
      {"folders first, nearest first", inherit, {inherit, bearer, basic}, bearer},
      {"a stored null is skipped", inherit, {json(), basic}, basic},
      {"a scratch request sends none", inherit, {}, none},
      {"containers that all inherit send none", inherit, {inherit, json()}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(auth_in_effect(c.own, c.inherited), c.want);
  }
}

}  // namespace
}  // namespace velmora::backend::sending
