// The workbench's main road in the real desktop window under Xvfb, against the backend
// stand-in and a loopback target: sign in, open the workspace, build a request with a JSON
// body, save it, send it through this computer's own sender and read the answer in the
// response viewer. JavaScriptCore's JSON errors carry no position, so here Beautify's refusal
// and the editors' syntax marks must stand without one: the mark sits at the start.
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend_stand_in.h"
#include "support/test_server.h"
#include "test_process.h"
#include "webdriver_session.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "analytical1";

std::string button(const std::string& text) { return "//button[normalize-space()='" + text + "']"; }
std::string labelled(const std::string& label) { return "//*[@aria-label='" + label + "']"; }
std::string dialog(const std::string& title) { return "//*[@role='dialog'][.//*[normalize-space()='" + title + "']]"; }

// What the workbench shows that the road checks, in one snapshot. An editor's lines are its
// drawn lines; `mark` is the text of the editor's first line before its syntax mark, when it
// has one, and the gutter line the mark's marker stands on.
constexpr const char* kWorkbenchScript = R"(
  const text = (selector) => [...document.querySelectorAll(selector)].map((e) => e.innerText.trim());
  const editor = (root) => {
    if (!root) return null;
    const lines = [...root.querySelectorAll('.cm-line')].map((l) => l.textContent);
    const point = root.querySelector('.cm-lintPoint');
    let before = null;
    if (point) {
      const range = document.createRange();
      range.setStart(root.querySelector('.cm-content'), 0);
      range.setEndBefore(point);
      before = range.toString();
    }
    const marker = root.querySelector('.cm-lint-marker-error');
    const gutters = [...root.querySelectorAll('.cm-lineNumbers .cm-gutterElement')];
    const markerLine = marker
      ? gutters.find((g) => Math.abs(g.getBoundingClientRect().top - marker.getBoundingClientRect().top) < 4)?.innerText ?? '?'
      : null;
    return { lines, before, markerLine };
  };
  return {
    path: location.pathname,
    headings: text('h1, h2'),
    cards: text('.ws-card'),
    tree: text('[role="treeitem"] .tr-name'),
    tabs: text('[role="tablist"][aria-label="Open requests"] [role="tab"]'),
    route: document.body.innerText.includes('Auto · This computer'),
    saveDisabled: document.querySelector('.rb-save')?.disabled ?? null,
    toasts: text('.vl-toast-text'),
    body: editor(document.querySelector('app-builder-body .bb-editor')),
    status: document.querySelector('.rv-status')?.innerText.trim() ?? null,
    viewer: editor(document.querySelector('.rv-pane app-code-editor')),
    views: [...document.querySelectorAll('.rv-view')].map((b) => b.innerText.trim() + ':' + b.getAttribute('aria-pressed')),
  };
)";

bool has(const json& list, const std::string& want) {
  return list.is_array() && std::find(list.begin(), list.end(), json(want)) != list.end();
}

// What the loopback target saw of the last request.
struct Seen {
  std::string method;
  std::string path;
  std::string body;
};

class DesktopWorkbench : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string problem = m_backend.start();
    ASSERT_EQ(problem, "");
    m_person = m_backend.new_person("Ada Lovelace", kEmail, kPassword);
    ASSERT_TRUE(m_person.is_object()) << "the account could not be made through the actions";

    // /echo answers the body it got as JSON; /broken answers JSON that does not parse.
    m_target.routes().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_mutex);
      m_seen = Seen{req.method, req.path, req.body};
      res.set_content(req.body, "application/json");
    });
    m_target.routes().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\n  \"ok\": tru\n}", "application/json");
    });
    m_target.start();
  }

  std::optional<Seen> seen() {
    std::lock_guard lock(m_mutex);
    return m_seen;
  }

  std::string m_home = fresh_home("workbench");
  BackendStandIn m_backend{VELMORA_BACKEND_PROGRAM, m_home};
  json m_person;
  TestServer m_target{TestServer::Scheme::Http};
  std::mutex m_mutex;
  std::optional<Seen> m_seen;
};

TEST_F(DesktopWorkbench, BuildsSavesSendsAndReadsARequestAndMarksJsonErrorsWithoutAPosition) {
  WebDriverSession page(VELMORA_AUTOMATION_PROGRAM, {}, window_env(m_home), m_home);
  ASSERT_TRUE(page.ready()) << "WebKitWebDriver could not start a session";
  const auto snapshot = [&](const std::function<bool(const json&)>& reached) {
    return page.wait_for(kWorkbenchScript, reached);
  };
  // The page draws after each answer it gets: an element may appear a moment after the step
  // that brings it.
  const auto retried = [](const std::function<bool()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!step()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  };
  const auto press = [&](const std::string& xpath) { return retried([&] { return page.click(xpath); }); };
  const auto fill = [&](const std::string& xpath, const std::string& text) {
    return retried([&] { return page.type(xpath, text); });
  };

  // Sign in through the page, then open the personal workspace from its card.
  ASSERT_TRUE(page.go("velmora://localhost/login"));
  json seen = snapshot([](const json& p) { return p["path"] == "/login" && has(p["headings"], "Sign in"); });
  ASSERT_TRUE(fill("//input[@type='email']", kEmail)) << seen;
  ASSERT_TRUE(fill("//input[@type='password']", kPassword));
  ASSERT_TRUE(press(button("Sign in")));
  seen = snapshot([](const json& p) { return p["path"] == "/workspaces" && !p["cards"].empty(); });
  ASSERT_EQ(seen["path"], "/workspaces") << seen;
  ASSERT_FALSE(seen["cards"].empty()) << seen;
  ASSERT_TRUE(press("//a[contains(@class,'ws-card')][.//*[normalize-space()='Personal']]"));
  seen =
      snapshot([](const json& p) { return std::regex_match(p["path"].get<std::string>(), std::regex(R"(/w/\d+)")); });
  const std::string workspace = seen["path"].get<std::string>().substr(3);
  ASSERT_FALSE(workspace.empty()) << seen;

  // A collection and a request in it, from the tree.
  ASSERT_TRUE(press(button("Create collection")));
  ASSERT_TRUE(fill(dialog("New collection") + "//input", "Desk API"));
  ASSERT_TRUE(press(dialog("New collection") + button("Create")));
  seen = snapshot([](const json& p) { return has(p["tree"], "Desk API"); });
  ASSERT_TRUE(has(seen["tree"], "Desk API")) << seen;
  ASSERT_TRUE(press(labelled("Actions for Desk API")));
  ASSERT_TRUE(press("//*[@role='menuitem'][normalize-space()='Add request']"));
  ASSERT_TRUE(fill(dialog("New request") + "//input", "Echo"));
  ASSERT_TRUE(press(dialog("New request") + button("Create")));
  seen = snapshot([](const json& p) { return has(p["tree"], "Echo") && p["tabs"].size() == 1; });
  ASSERT_TRUE(has(seen["tree"], "Echo")) << seen;
  EXPECT_EQ(seen["route"], true) << "the desktop window sends through this computer";

  // The request: POST to the target's /echo with a raw JSON body.
  ASSERT_TRUE(press(labelled("Method") + "/option[normalize-space()='POST']"));
  const std::string echo = m_target.url("/echo");
  ASSERT_TRUE(fill(labelled("Request URL"), echo));
  ASSERT_TRUE(press("//nav[@aria-label='Request sections']" + button("Body")));
  ASSERT_TRUE(press("//*[@aria-label='Body type']//label[normalize-space()='raw']/input"));
  seen = snapshot([](const json& p) { return p["body"].is_object(); });
  ASSERT_TRUE(seen["body"].is_object()) << seen;

  // A body with a trailing comma: Beautify refuses it and changes nothing, and the editor's
  // syntax mark stands at the start, since this engine's JSON error gives no position.
  const json message = page.execute("try { JSON.parse('{\"a\":1,}'); return null; } catch (e) { return e.message; }");
  ASSERT_TRUE(message.is_string());
  EXPECT_EQ(message.get<std::string>().find("position"), std::string::npos) << message;
  EXPECT_EQ(message.get<std::string>().find("column"), std::string::npos) << message;
  const std::string invalid = R"({"id": 12345678901234567890, "price": 1.50, "tags": ["a\u00e9"],})";
  ASSERT_TRUE(press("//app-builder-body//*[contains(@class,'cm-content')]"));
  ASSERT_TRUE(page.keys("//app-builder-body//*[contains(@class,'cm-content')]", invalid));
  ASSERT_TRUE(press(button("Beautify")));
  seen = snapshot([](const json& p) {
    return has(p["toasts"], "The body is not valid JSON yet.") && !p["body"]["before"].is_null();
  });
  EXPECT_TRUE(has(seen["toasts"], "The body is not valid JSON yet.")) << seen;
  EXPECT_EQ(seen["body"]["lines"], json::array({invalid})) << seen;
  EXPECT_EQ(seen["body"]["before"], "") << "the mark is not at the start: " << seen;
  EXPECT_EQ(seen["body"]["markerLine"], "1") << seen;

  // Mended, it re-indents with every number and escape as written, and the mark goes.
  ASSERT_TRUE(page.keys("//app-builder-body//*[contains(@class,'cm-content')]", "\ue003\ue003}"));
  ASSERT_TRUE(press(button("Beautify")));
  const json pretty = json::array({"{", R"(  "id": 12345678901234567890,)", R"(  "price": 1.50,)", R"(  "tags": [)",
                                   R"(    "a\u00e9")", "  ]", "}"});
  seen = snapshot([&](const json& p) { return p["body"]["lines"] == pretty && p["body"]["before"].is_null(); });
  EXPECT_EQ(seen["body"]["lines"], pretty) << seen;
  EXPECT_EQ(seen["body"]["markerLine"], nullptr) << seen;

  // Saved: the backend holds the request as built.
  ASSERT_TRUE(press("//button[@title='Save (Ctrl+S)']"));
  seen = snapshot([](const json& p) { return has(p["toasts"], "Saved.") && p["saveDisabled"] == true; });
  EXPECT_TRUE(has(seen["toasts"], "Saved.")) << seen;
  const auto tree = m_backend.post("collection_list", {{"workspace_id", std::stoi(workspace)}}, m_person["token"]);
  ASSERT_EQ(tree.status, 200) << tree.body;
  const std::string listed = tree.body.dump();
  EXPECT_NE(listed.find("\"Echo\""), std::string::npos) << listed;

  // Sent through this computer: the target gets the body as written, and the viewer shows
  // the answer re-indented in Pretty.
  ASSERT_TRUE(press("//button[@title='Send (Ctrl+Enter)']"));
  seen = snapshot([&](const json& p) {
    return p["status"] == "200 OK" && p["viewer"].is_object() && p["viewer"]["lines"] == pretty;
  });
  EXPECT_EQ(seen["status"], "200 OK") << seen;
  EXPECT_EQ(seen["viewer"]["lines"], pretty) << seen;
  EXPECT_TRUE(has(seen["views"], "Pretty:true")) << seen;
  const std::optional<Seen> got = this->seen();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->method, "POST");
  EXPECT_EQ(got->path, "/echo");
  EXPECT_EQ(got->body, std::string("{\n") + R"(  "id": 12345678901234567890,)" + "\n" + R"(  "price": 1.50,)" + "\n" +
                           R"(  "tags": [)" + "\n" + R"(    "a\u00e9")" + "\n  ]\n}");
  const auto history = m_backend.post(
      "history_list", {{"workspace_id", std::stoi(workspace)}, {"page", 1}, {"per_page", 50}}, m_person["token"]);
  ASSERT_EQ(history.status, 200) << history.body;
  ASSERT_FALSE(history.body["data"]["index"].empty()) << history.body;
  EXPECT_EQ(history.body["data"]["index"][0]["url"], echo);
  EXPECT_EQ(history.body["data"]["index"][0]["status"], 200);

  // An answer that claims JSON and does not parse stays as sent in Pretty, marked at its start.
  ASSERT_TRUE(press(labelled("Method") + "/option[normalize-space()='GET']"));
  ASSERT_TRUE(fill(labelled("Request URL"), m_target.url("/broken")));
  ASSERT_TRUE(press("//button[@title='Send (Ctrl+Enter)']"));
  const json broken = json::array({"{", R"(  "ok": tru)", "}"});
  seen = snapshot([&](const json& p) {
    return p["viewer"].is_object() && p["viewer"]["lines"] == broken && !p["viewer"]["before"].is_null();
  });
  EXPECT_EQ(seen["viewer"]["lines"], broken) << seen;
  EXPECT_TRUE(has(seen["views"], "Pretty:true")) << seen;
  EXPECT_EQ(seen["viewer"]["before"], "") << seen;
  EXPECT_EQ(seen["viewer"]["markerLine"], "1") << seen;
  EXPECT_EQ(window_screenshot(VELMORA_WORKBENCH_SCREENSHOT), "");
}

}  // namespace
}  // namespace velmora::testing
