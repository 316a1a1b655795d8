/*
 * Drives the program's page over the WebDriver HTTP protocol, with a driver process of its own for
 * each session. The constructor starts the driver, waits until it answers, opens the session and
 * then waits for the page; a non-empty session id is the sign that all of this worked. Every
 * script, click and key press goes through post(), which turns a failed exchange into a
 * "driver_error" object. The destructor ends the session before it stops the driver.
 */
#include "webdriver_session.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/test_server.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The W3C WebDriver name of an element reference in answers.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace

// The members depend on their order in the class: the port is picked first, then given to the
// driver's command line and to the client. `home` also receives the driver's output files.
WebDriverSession::WebDriverSession(const std::string& binary, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env, const std::string& home)
    : m_port(free_port()),
      m_driver({"WebKitWebDriver", "--port=" + std::to_string(m_port)}, env, home),
      m_client("127.0.0.1", m_port) {
  m_client.set_connection_timeout(5, 0);
  m_client.set_read_timeout(5, 0);
  // Any HTTP answer counts as the driver being up. The pauses alone allow about 5 s (100 times 50
  // ms).
  for (int i = 0; i < 100 && !m_client.Get("/status"); ++i) std::this_thread::sleep_for(50ms);
  const json capabilities = {
      {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
  // A program that does not allow automation leaves this unanswered; the read time-out ends it.
  m_client.set_read_timeout(30, 0);
  auto res = m_client.Post("/session", capabilities.dump(), "application/json");
  if (res && res->status == 200) m_session = json::parse(res->body)["value"]["sessionId"].get<std::string>();
  if (m_session.empty()) {
    // Why, for the test's failure: the driver's answer, or the transport's error.
    std::fprintf(
        stderr, "WebKitWebDriver answered the new session with %s\n",
        res ? (std::to_string(res->status) + " " + res->body).c_str() : httplib::to_string(res.error()).c_str());
    return;
  }
  for (int i = 0; i < 200; ++i) {
    // An error object never equals true, so failures while the page is still loading only lead to
    // another try.
    if (execute("return document.readyState === 'complete' && !!window.__VELMORA__;") == json(true)) return;
    std::this_thread::sleep_for(50ms);
  }
  // An empty id makes ready() false, so a page that never came up looks the same to a test as a
  // session that never opened.
  m_session.clear();
}

WebDriverSession::~WebDriverSession() {
  // The program may have ended on its own already; the driver then answers at once or not at all.
  m_client.set_read_timeout(10, 0);
  if (!m_session.empty()) m_client.Delete("/session/" + m_session);
  m_driver.stop();
}

json WebDriverSession::execute(const std::string& script) {
  return post("/execute/sync", {{"script", script}, {"args", json::array()}});
}

json WebDriverSession::wait_for(const std::string& script, const std::function<bool(const json&)>& reached,
                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  json seen = execute(script);
  // Only object values are handed to `reached`, so a script that returns a bare true or a string
  // runs into the time-out. The script runs at least once, even with a zero time-out.
  while (!(seen.is_object() && !seen.contains("driver_error") && reached(seen)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    seen = execute(script);
  }
  return seen;
}

json WebDriverSession::execute_async(const std::string& body) {
  // WebDriver appends its completion callback as the last argument; with no arguments passed, that
  // is arguments[0].
  return post("/execute/async",
              {{"script", "const done = arguments[arguments.length - 1];\n" + body}, {"args", json::array()}});
}

json WebDriverSession::invoke(const std::string& command, const json& args) {
  // Dumping the command as JSON gives a quoted and escaped script literal. A rejection also goes
  // through done(), so a refused call arrives as a value and not as a driver error.
  return execute_async("window.__VELMORA__.core.invoke(" + json(command).dump() + ", " + args.dump() +
                       ").then((v) => done({ ok: v }), (e) => done({ error: e, type: typeof e }));");
}

bool WebDriverSession::click(const std::string& xpath) {
  const json found = post("/element", {{"using", "xpath"}, {"value", xpath}});
  if (!found.is_object() || !found.contains(kElementKey)) return false;
  const json clicked = post("/element/" + found[kElementKey].get<std::string>() + "/click", json::object());
  // WebDriver answers a successful click with null, while a failure comes back as an object.
  return clicked.is_null();
}

bool WebDriverSession::type(const std::string& xpath, const std::string& text) {
  const json found = post("/element", {{"using", "xpath"}, {"value", xpath}});
  if (!found.is_object() || !found.contains(kElementKey)) return false;
  const std::string element = "/element/" + found[kElementKey].get<std::string>();
  return post(element + "/clear", json::object()).is_null() && post(element + "/value", {{"text", text}}).is_null();
}

bool WebDriverSession::keys(const std::string& xpath, const std::string& text) {
  const json found = post("/element", {{"using", "xpath"}, {"value", xpath}});
  if (!found.is_object() || !found.contains(kElementKey)) return false;
  return post("/element/" + found[kElementKey].get<std::string>() + "/value", {{"text", text}}).is_null();
}

bool WebDriverSession::go(const std::string& url) { return post("/url", {{"url", url}}).is_null(); }

json WebDriverSession::post(const std::string& path, const json& body) {
  auto res = m_client.Post("/session/" + m_session + path, body.dump(), "application/json");
  if (!res) return json{{"driver_error", "no answer"}};
  // Parsing without exceptions gives a discarded value for a body that is not JSON. That is
  // neither null nor an object, so click() and its siblings report false for it.
  const json reply = json::parse(res->body, nullptr, false);
  const json value = reply.is_object() && reply.contains("value") ? reply["value"] : reply;
  // The driver's own errors (a script that threw, a page that went away) come as a value of
  // their own shape; marked, no caller reads one as what its script returned.
  if (res->status != 200) return json{{"driver_error", value}};
  return value;
}

}  // namespace velmora::testing
