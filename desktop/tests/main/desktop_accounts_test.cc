// A new user's road in the real desktop window under Xvfb: register behind the captcha,
// verify from the mailed link, sign in, create and open a team workspace, come back after a
// restart still signed in, sign out. The embedded client is the local build, so the backend
// stand-in runs on the addresses compiled into it.
#include <algorithm>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend_stand_in.h"
#include "test_process.h"
#include "webdriver_session.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "analytical1";

// The input a visible label names, whether the label wraps it (its own text first, or in a
// leading span before a hint) or points at it.
std::string field(const std::string& label) {
  return "//label[normalize-space(text()[1])='" + label + "' or normalize-space(span[1]/text()[1])='" + label +
         "']//*[self::input or self::textarea]"
         " | //input[@id=//label[normalize-space()='" +
         label + "']/@for]";
}

std::string button(const std::string& text) { return "//button[normalize-space()='" + text + "']"; }

// What the page shows that the road checks, in one snapshot.
constexpr const char* kPageScript = R"(
  const text = (selector) => [...document.querySelectorAll(selector)].map((e) => e.innerText.trim());
  return {
    path: location.pathname,
    title: document.title,
    headings: text('h1, h2'),
    account: document.querySelector('[aria-label="Account menu"]')?.innerText ?? null,
    captcha: document.querySelector('[data-velmora-captcha]')?.getAttribute('data-velmora-captcha') ?? null,
    cards: text('.ws-card').map((t) => t.split('\n').map((l) => l.trim()).filter(Boolean)),
    toasts: text('.vl-toast-text'),
    alerts: text('[role="alert"]'),
    token: localStorage.getItem('vl_token') !== null,
    prerendered: document.getElementById('vl-first-screen') !== null,
  };
)";

// The page snapshot once `reached` holds for it within the time-out; the last one seen otherwise.
json wait_for_page(WebDriverSession& page, const std::function<bool(const json&)>& reached) {
  return page.wait_for(kPageScript, reached);
}

bool has(const json& list, const std::string& want) {
  return list.is_array() && std::find(list.begin(), list.end(), json(want)) != list.end();
}

class DesktopAccounts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_backend.start(), ""); }

  std::unique_ptr<WebDriverSession> open_window() const {
    return std::make_unique<WebDriverSession>(VELMORA_AUTOMATION_PROGRAM, std::vector<std::string>{},
                                              window_env(m_home), m_home);
  }

  std::string m_home = fresh_home("accounts");
  BackendStandIn m_backend{VELMORA_BACKEND_PROGRAM, m_home};
};

TEST_F(DesktopAccounts, ANewUserRegistersVerifiesSignsInAndOpensATeamWorkspace) {
  std::string workspace_path;
  {
    auto page = open_window();
    ASSERT_TRUE(page->ready()) << "WebKitWebDriver could not start a session";

    // Signed out, the prerendered sign-in page gives way to the app's own, shown once.
    json first = wait_for_page(
        *page, [](const json& p) { return p["title"] == "Sign in · Velmora" && p["prerendered"] == false; });
    EXPECT_EQ(first["path"], "/login") << first;
    EXPECT_EQ(first["prerendered"], false) << first;
    EXPECT_EQ(first["headings"], json::array({"Your APIs,\nat your service.", "Welcome back"})) << first;

    ASSERT_TRUE(page->go("velmora://localhost/register"));
    json seen = wait_for_page(*page, [](const json& p) { return p["captcha"] == "passed"; });
    ASSERT_EQ(seen["captcha"], "passed") << "the captcha stand-in did not pass in the window: " << seen;
    EXPECT_EQ(seen["title"], "Create account · Velmora");
    ASSERT_TRUE(page->type(field("Name"), "Ada Lovelace"));
    ASSERT_TRUE(page->type(field("Email"), kEmail));
    ASSERT_TRUE(page->type(field("Password"), kPassword));
    ASSERT_TRUE(page->type(field("Confirm password"), kPassword));
    ASSERT_TRUE(page->click(button("Create free account")));
    seen = wait_for_page(*page, [](const json& p) { return has(p["headings"], "Check your inbox"); });
    ASSERT_TRUE(has(seen["headings"], "Check your inbox")) << seen;
    EXPECT_NE(page->execute("return document.querySelector('main').innerText;")
                  .get<std::string>()
                  .find("We sent a verification link to ada@example.com."),
              std::string::npos);

    const std::string link = m_backend.mailed_link(kEmail, "verify-email");
    ASSERT_TRUE(link.starts_with("velmora://localhost/verify-email?id=")) << "no verification mail: " << link;
    ASSERT_TRUE(page->go(link));
    seen = wait_for_page(*page, [](const json& p) { return has(p["headings"], "Email verified"); });
    ASSERT_TRUE(has(seen["headings"], "Email verified")) << seen;
    EXPECT_EQ(seen["title"], "Verify email · Velmora");

    ASSERT_TRUE(page->go("velmora://localhost/login"));
    seen = wait_for_page(*page, [](const json& p) { return p["title"] == "Sign in · Velmora"; });
    ASSERT_TRUE(page->type(field("Email"), kEmail));
    ASSERT_TRUE(page->type(field("Password"), kPassword));
    ASSERT_TRUE(page->click(button("Sign in")));
    seen = wait_for_page(*page, [](const json& p) { return p["path"] == "/workspaces" && p["cards"].size() == 1; });
    EXPECT_EQ(seen["path"], "/workspaces") << seen;
    EXPECT_EQ(seen["title"], "Workspaces · Velmora");
    EXPECT_EQ(seen["account"], "AL");
    EXPECT_EQ(seen["cards"], json::parse(R"([["P", "Personal", "Personal · only you", "Owner", "1 member"]])"));

    ASSERT_TRUE(page->click("//a[normalize-space()='+ New team workspace']"));
    seen = wait_for_page(*page, [](const json& p) { return has(p["headings"], "New team workspace"); });
    ASSERT_TRUE(has(seen["headings"], "New team workspace")) << seen;
    ASSERT_TRUE(page->type(field("Name"), "core API"));
    ASSERT_TRUE(page->type(field("Description"), "Everything behind api.example.com"));
    ASSERT_TRUE(page->click(button("Create workspace")));
    seen = wait_for_page(*page, [](const json& p) { return has(p["headings"], "core API"); });
    workspace_path = seen["path"];
    EXPECT_TRUE(std::regex_match(workspace_path, std::regex(R"(/w/\d+)"))) << seen;
    EXPECT_EQ(seen["title"], "Workspace · Velmora");
    EXPECT_TRUE(has(seen["toasts"], "Workspace created.")) << seen;

    ASSERT_TRUE(page->go("velmora://localhost/workspaces"));
    seen = wait_for_page(*page, [](const json& p) { return p["cards"].size() == 2; });
    EXPECT_EQ(seen["cards"], json::parse(R"([
      ["P", "Personal", "Personal · only you", "Owner", "1 member"],
      ["C", "core API", "Team · owner Ada Lovelace", "Everything behind api.example.com", "Owner", "1 member"]
    ])"));
    EXPECT_EQ(window_screenshot(VELMORA_ACCOUNTS_SCREENSHOT), "");

    ASSERT_TRUE(page->click("//a[contains(@class,'ws-card')][.//*[normalize-space()='core API']]"));
    seen = wait_for_page(*page, [](const json& p) { return has(p["headings"], "core API"); });
    EXPECT_EQ(seen["path"], workspace_path) << seen;
  }

  // The session and the last workspace are kept in the profile folder across a restart.
  auto page = open_window();
  ASSERT_TRUE(page->ready()) << "WebKitWebDriver could not start the second session";
  // Signed in, the entry page dropped its prerendered sign-in page while it was read, so from
  // the first paint on there is no sign-in content, whatever the app has drawn yet.
  EXPECT_EQ(page->execute("return document.getElementById('vl-first-screen') === null && "
                          "!document.body.innerText.includes('Welcome back');"),
            true);
  json seen = wait_for_page(*page, [](const json& p) { return has(p["headings"], "core API"); });
  EXPECT_EQ(seen["path"], workspace_path) << seen;
  EXPECT_EQ(seen["account"], "AL");
  EXPECT_EQ(seen["token"], true);

  ASSERT_TRUE(page->click("//button[@aria-label='Account menu']"));
  ASSERT_TRUE(page->click(button("Sign out")));
  seen = wait_for_page(*page, [](const json& p) { return p["path"] == "/login"; });
  EXPECT_EQ(seen["path"], "/login") << seen;
  EXPECT_EQ(seen["title"], "Sign in · Velmora");
  EXPECT_EQ(seen["token"], false);
  EXPECT_EQ(page->execute("return localStorage.getItem('vl_user');"), nullptr);
}

}  // namespace
}  // namespace velmora::testing
