// A new user's road in the real desktop window under Xvfb: register behind the captcha,
// verify from the mailed link, sign in, create and open a team workspace, come back after a
// restart still signed in, sign out. The embedded client is the local build, so the backend
// stand-in runs on the addresses compiled into it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_process.h"
#include "webdriver_session.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kApiPort = 8000;
constexpr int kBroadcastPort = 8080;
constexpr int kMockPort = 8001;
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
template <typename Predicate>
json wait_for_page(WebDriverSession& page, Predicate reached, std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  json seen = page.execute(kPageScript);
  while (!(seen.is_object() && !seen.contains("driver_error") && reached(seen)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    seen = page.execute(kPageScript);
  }
  return seen;
}

bool has(const json& list, const std::string& want) {
  return list.is_array() && std::find(list.begin(), list.end(), json(want)) != list.end();
}

// A listener on the port makes the bind fail; a closing connection of an earlier run does not.
bool port_free(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

bool wait_for_port(int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!port_free(port)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(250ms);
  }
  return true;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DesktopAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int port : {kApiPort, kBroadcastPort, kMockPort}) {
      ASSERT_TRUE(wait_for_port(port, 30s))
          << "127.0.0.1:" << port << " is busy; the desktop's local client build needs it for the backend stand-in";
    }
    m_backend = std::make_unique<Process>(
        std::vector<std::string>{VELMORA_BACKEND_PROGRAM, "--port", std::to_string(kApiPort), "--broadcast-port",
                                 std::to_string(kBroadcastPort), "--mock-port", std::to_string(kMockPort),
                                 "--data-dir", m_data.string(), "--client-url", "velmora://localhost"},
        std::map<std::string, std::string>{}, m_home);
    const std::string ready = "listening on http://127.0.0.1:" + std::to_string(kApiPort) +
                              " broadcast ws://127.0.0.1:" + std::to_string(kBroadcastPort) +
                              " mocks http://127.0.0.1:" + std::to_string(kMockPort) + "\n";
    for (int i = 0; i < 150 && m_backend->out() != ready && !m_backend->wait(0ms); ++i)
      std::this_thread::sleep_for(100ms);
    ASSERT_EQ(m_backend->out(), ready) << "the backend stand-in did not come up: " << m_backend->err();
  }

  void TearDown() override {
    if (m_backend) m_backend->stop();
    std::error_code ignored;
    fs::remove_all(m_home, ignored);
  }

  std::unique_ptr<WebDriverSession> open_window() const {
    return std::make_unique<WebDriverSession>(VELMORA_AUTOMATION_PROGRAM, std::vector<std::string>{},
                                              window_env(m_home), m_home);
  }

  // The first client link in the newest mail of this kind to `to`, waiting for it to arrive.
  std::string mailed_link(const std::string& to, const std::string& kind) const {
    const fs::path outbox = m_data / "outbox";
    const std::regex link(R"(velmora://localhost/\S+)");
    for (int i = 0; i < 100; ++i) {
      std::vector<fs::path> mails;
      std::error_code missing;
      for (const auto& entry : fs::directory_iterator(outbox, missing)) {
        if (entry.path().filename().string().ends_with("-" + kind + ".txt")) mails.push_back(entry.path());
      }
      std::sort(mails.rbegin(), mails.rend());
      for (const fs::path& mail : mails) {
        const std::string text = slurp(mail);
        std::smatch found;
        if (text.starts_with("To: " + to + "\n") && std::regex_search(text, found, link)) return found[0];
      }
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  std::string window_screenshot(const std::string& path) const {
    const std::string id = shell("xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n1");
    return shell("import -window " + id.substr(0, id.find('\n')) + " '" + path + "' 2>&1");
  }

  std::string m_home = fresh_home("accounts");
  fs::path m_data = fs::path(m_home) / "backend";
  std::unique_ptr<Process> m_backend;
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

    const std::string link = mailed_link(kEmail, "verify-email");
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
