// The real program in a real window under Xvfb: the window itself, the page's calls through
// WebKitWebDriver (test-only automation program), and the fatal start-up paths.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/sha.h>
#include <nlohmann/json.hpp>

#include "support/test_server.h"
#include "test_process.h"
#include "webdriver_session.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Polls until a visible window with exactly this title exists, and returns its id without the
// trailing newline so that it can be put into further commands. An empty result means that the
// time ran out.
std::string find_window(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string id = shell("xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (!id.empty()) return id;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

// -1 stands for a value that could not be read, so a failed xwininfo shows up as a mismatch in the
// comparisons and not as a plausible 0.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

Geometry geometry(const std::string& window) {
  const std::string info = shell("xwininfo -id " + window);
  Geometry g;
  std::smatch m;
  // Each value is searched for on its own, so one missing line leaves the others intact. The
  // position patterns accept a minus sign because a window can lie partly off the screen.
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+))"))) g.x = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left Y:\s+(-?\d+))"))) g.y = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Width:\s+(\d+))"))) g.width = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Height:\s+(\d+))"))) g.height = std::stoi(m[1]);
  return g;
}

// Waits for the size the window should settle at, not the one asked for: 500 by 400 is below the
// minimum, so the loop looks for 900 by 600. After 20 tries, about 2 s, the last geometry seen is
// returned whether or not it fits, and the caller's comparison then shows the difference.
Geometry resized(const std::string& window, int width, int height) {
  shell("xdotool windowsize " + window + " " + std::to_string(width) + " " + std::to_string(height));
  Geometry g;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(100ms);
    g = geometry(window);
    if (g.width == std::max(width, 900) && g.height == std::max(height, 600)) break;
  }
  return g;
}

int unique_colours(const std::string& png) {
  // `%k` is ImageMagick's count of unique colours. No output, as when the picture does not exist
  // yet, counts as 0 and lets the caller try again.
  const std::string count = shell("convert '" + png + "' -format %k info: 2>/dev/null");
  return count.empty() ? 0 : std::stoi(count);
}

// Runs the ordinary program without a driver and looks at it from outside with X tools only. The
// order matters: size and position are read before anything resizes the window, and the output is
// checked while the program is still running, before stop() ends it.
TEST(Window, OpensCentredAtItsSizeKeepsItsMinimumAndShowsTheClientSilently) {
  const std::string home = fresh_home("window");
  Process program({VELMORA_PROGRAM}, window_env(home), home);
  const std::string window = find_window(20s);
  ASSERT_FALSE(window.empty()) << program.err();

  EXPECT_EQ(shell("xdotool getwindowname " + window), "Velmora\n");
  const Geometry start = geometry(window);
  EXPECT_EQ(start.width, 1360);
  EXPECT_EQ(start.height, 860);
  // The expected position assumes a screen of 1920 by 1080: (1920 - 1360) / 2 is 280 from the left
  // and (1080 - 860) / 2 is 110 from the top. A virtual display of another size fails here
  // although the window may be centred.
  EXPECT_EQ(start.x, (1920 - 1360) / 2);
  EXPECT_EQ(start.y, (1080 - 860) / 2);
  EXPECT_NE(shell("xprop -id " + window + " WM_NORMAL_HINTS").find("program specified minimum size: 900 by 600"),
            std::string::npos);
  // The same hints must name no maximum, or the window could not be enlarged freely.
  EXPECT_EQ(shell("xprop -id " + window + " WM_NORMAL_HINTS").find("maximum size"), std::string::npos);

  // The client paints more than a blank page once it has booted.
  const std::string shot = VELMORA_SCREENSHOT;
  int colours = 0;
  // Painting starts some time after the window appears, so a new picture is taken every 200 ms for
  // up to 50 rounds, ending as soon as 20 colours are seen. The last picture stays on disk for the
  // failure message to point at.
  for (int i = 0; i < 50 && colours < 20; ++i) {
    std::this_thread::sleep_for(200ms);
    shell("import -window " + window + " '" + shot + "' 2>/dev/null");
    colours = unique_colours(shot);
  }
  EXPECT_GE(colours, 20) << "the window looks blank: " << shot;

  // First a size below the minimum, which must be held at 900 by 600, then one above it, which
  // must be taken exactly. Together they show that the limit works without fixing the window's
  // size.
  const Geometry small = resized(window, 500, 400);
  EXPECT_EQ(small.width, 900);
  EXPECT_EQ(small.height, 600);
  const Geometry larger = resized(window, 1000, 700);
  EXPECT_EQ(larger.width, 1000);
  EXPECT_EQ(larger.height, 700);

  // A zero time-out polls once; no value means that the program has not ended through all of the
  // steps above.
  EXPECT_FALSE(program.wait(0ms).has_value());
  EXPECT_EQ(program.out(), "");
  EXPECT_EQ(program.err(), "");
  program.stop();
}

// Each case spoils one condition the start needs and expects the same exit code with a text of its
// own. The table names the program for each case, because the injected faults are run against the
// automation program and the display failures against the ordinary one.
TEST(StartUp, FatalFailuresEndWithCode101AndTheirText) {
  struct Case {
    const char* name;
    const char* program;
    std::map<std::string, std::string> env;
    std::string want_err;  // a regular expression over the whole standard error
  };
  const Case cases[] = {
      {"context thread fails",
       VELMORA_AUTOMATION_PROGRAM,
       {{"VELMORA_TEST_FAULT", "context"}},
       "creating the generated application context panicked\n"},
      {"context thread cannot start",
       VELMORA_AUTOMATION_PROGRAM,
       {{"VELMORA_TEST_FAULT", "thread"}},
       "unable to create thread with 8MiB stack: (Resource temporarily unavailable|Cannot allocate memory)\n"},
      {"no display",
       VELMORA_PROGRAM,
       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
       "error while running Velmora: cannot open display\n"},
      {"display that cannot be opened",
       VELMORA_PROGRAM,
       {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", ""}},
       "error while running Velmora: cannot open display: :987\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same name gives the same path in every round, and fresh_home() empties it first, so no
    // case sees files from the one before.
    const std::string home = fresh_home("fatal");
    std::map<std::string, std::string> env = window_env(home);
    // Entries of the case replace those from window_env(), which is why they are applied last.
    for (const auto& [k, v] : c.env) env[k] = v;
    Process program({c.program}, env, home);
    // A crash cannot pass for this: death by a signal is reported as 128 or more, and a program
    // that hangs gives no value at all.
    EXPECT_EQ(program.wait(20s), std::optional<int>(101));
    // regex_match needs the whole error output to fit, so an additional warning line fails the
    // case as well.
    EXPECT_TRUE(std::regex_match(program.err(), std::regex(c.want_err))) << program.err();
    EXPECT_EQ(program.out(), "");
  }
}

// One browser session, one home and one loopback server serve all tests of this suite, since
// starting the program for each would be slow. The page keeps its state from test to test, so a
// test that changes it, for example by adding an element, has to put it back and leave the page on
// its own origin.
class Page : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_target = new httplib::Server;
    s_target->Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Seen-Origin", req.get_header_value("Origin"));
      res.set_content("hello from loopback", "text/plain");
    });
    // Whatever body the running test has put in place.
    s_target->Get("/body",
                  [](const httplib::Request&, httplib::Response& res) { res.set_content(s_body, s_body_type); });
    // Whatever the script sandbox manages to reach; its test expects nothing here.
    s_target->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      // Counts the request and returns Unhandled, so routing goes on as usual. The counter rises
      // even for a path without a route, which is what shows that a request arrived at all.
      if (req.path.starts_with("/sandbox")) ++s_sandbox_hits;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // Binding is separate from listening so that the port is known before the thread starts. The
    // loop below then waits until the server really runs before any test can use it.
    s_target_port = s_target->bind_to_any_port("127.0.0.1");
    s_target_thread = new std::thread([] { s_target->listen_after_bind(); });
    while (!s_target->is_running()) std::this_thread::sleep_for(1ms);
    s_home = new std::string(fresh_home("page"));
    s_driver = new WebDriverSession(VELMORA_AUTOMATION_PROGRAM, {}, window_env(*s_home), *s_home);
  }
  static void TearDownTestSuite() {
    // The page goes first, so that nothing sends requests any more. stop() then makes
    // listen_after_bind() return, without which the join would wait for ever, and the server is
    // freed only after its thread has ended.
    delete s_driver;
    s_target->stop();
    s_target_thread->join();
    delete s_target_thread;
    delete s_target;
    delete s_home;
  }
  // A fatal failure in SetUp keeps the test body from running, so the tests below can use the
  // session without checking it.
  void SetUp() override { ASSERT_TRUE(s_driver->ready()) << "WebKitWebDriver could not start a session"; }

  static inline WebDriverSession* s_driver = nullptr;
  static inline httplib::Server* s_target = nullptr;
  static inline std::thread* s_target_thread = nullptr;
  static inline int s_target_port = 0;
  // Atomic because the server's threads count while the test's thread reads.
  static inline std::atomic<int> s_sandbox_hits = 0;
  static inline std::string* s_home = nullptr;
  // Plain strings that a server thread reads, so they may only be changed while no /body request
  // is under way. The tests keep to this by waiting for each answer before setting the next body.
  static inline std::string s_body;
  static inline std::string s_body_type;
};

TEST_F(Page, RunsOnTheAppsSecureOriginWithTheInterface) {
  const json page = s_driver->execute(
      "return { origin: location.origin, href: location.href, secure: isSecureContext,"
      " invoke: typeof window.__VELMORA__.core.invoke, updater: typeof window.__VELMORA__.updater.check,"
      " docsUrl: window.__VELMORA__.settings.docsUrl, title: document.title };");
  EXPECT_EQ(page["origin"], "velmora://localhost");
  // rfind with position 0 can only match at the very start, so this is a prefix test; the path
  // after the origin is left open.
  EXPECT_EQ(page["href"].get<std::string>().rfind("velmora://localhost/", 0), 0u) << page;
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["invoke"], "function");
  EXPECT_EQ(page["updater"], "function");
  // Public docs links are built on the browser copy, since no browser can open this origin.
  EXPECT_EQ(page["docsUrl"], "http://localhost:4200");
}

TEST_F(Page, SendHttpReachesALoopbackServer) {
  const std::string url = "http://127.0.0.1:" + std::to_string(s_target_port) + "/hello";
  const json answer =
      s_driver->invoke("send_http", {{"req", {{"method", "GET"}, {"url", url}, {"body", {{"mode", "none"}}}}}});
  // Stops here with the whole answer printed, because the lines below read members that a refused
  // call would not have.
  ASSERT_TRUE(answer.contains("ok")) << answer;
  EXPECT_EQ(answer["ok"]["status"], 200);
  EXPECT_EQ(answer["ok"]["body"], "hello from loopback");
  // The server does not redirect, so the final address must equal the requested one, port
  // included.
  EXPECT_EQ(answer["ok"]["final_url"], url);
  EXPECT_EQ(answer["ok"]["remote_ip"], "127.0.0.1");
}

// The body a large or binary send_http answer carries, as the page sees it: which member holds
// it, the record's member order, and the SHA-256 of its bytes (of the text's UTF-8, or of what
// the base64 decodes to). `url` is defined before it.
constexpr const char* kBodyDigestScript = R"(
  const hex = async (bytes) =>
    [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');
  window.__VELMORA__.core.invoke('send_http', { req: { method: 'GET', url, body: { mode: 'none' } } }).then(
    async (r) => {
      let bytes;
      if (r.is_text) {
        bytes = new TextEncoder().encode(r.body);
      } else {
        const raw = atob(r.body_base64);
        bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
      }
      done({
        keys: Object.keys(r).join(','),
        is_text: r.is_text,
        body: r.body === null ? 'null' : typeof r.body,
        body_base64: r.body_base64 === null ? 'null' : typeof r.body_base64,
        size: r.size,
        sha256: await hex(bytes),
      });
    },
    (e) => done({ error: String(e) }));
)";

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (unsigned char b : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // High half first: 0x3f gives '3' and then 'f'. This matches the page's padStart(2, '0'),
    // which also writes two lower-case digits for each byte.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The page hashes what it received and only the digest travels back through the driver, so 10 MiB
// need not pass through a second channel that could alter or slow it. Each case also fixes whether
// the body must arrive as text or as base64.
TEST_F(Page, SendHttpDeliversLargeAndBinaryBodiesByteExact) {
  std::string ascii(10 * 1024 * 1024, 'a');
  // Lines of 63 letters and a newline; the letters repeat every 26 places. Since 26 and 64 do not
  // line up, neighbouring lines differ, and a lost or swapped piece changes the digest.
  for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i] = i % 64 == 63 ? '\n' : static_cast<char>('a' + i % 26);
  std::string mixed;
  while (mixed.size() < 1024 * 1024) {
    // The length is given because the literal contains a NUL, at which a plain C string would end.
    // Whole pieces are appended, so the text is never cut inside a multi-byte character and ends
    // slightly past 1 MiB.
    mixed += std::string("caf\xC3\xA9 \0 \xE2\x82\xAC \xF0\x9F\x98\x80 \"\\ \xE2\x80\xA8 \x01\x7F\n", 26);
  }
  std::string binary(2 * 1024 * 1024, '\0');
  // A xorshift generator with a fixed start gives the same bytes in each run, so a failure can be
  // repeated. The state must not be zero, because it would then stay zero.
  std::uint32_t x = 2463534242u;
  for (char& c : binary) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* content_type;
    bool want_text;
  };
  // In the text that is not UTF-8, C3 opens a two-byte character but 28 cannot continue it, and FF
  // occurs in no valid text. Its literal is split because a hex escape would otherwise swallow the
  // letters "cd" as further digits. The byte-order mark must survive: 3 bytes of mark and 5
  // letters make a size of 8.
  const Case cases[] = {
      {"10 MiB of ASCII text", ascii, "text/plain", true},
      {"text with NUL, control and non-ASCII characters", mixed, "text/plain; charset=utf-8", true},
      {"empty text", "", "text/plain", true},
      {"text starting with a byte-order mark", "\xEF\xBB\xBFhello", "text/plain", true},
      {"text that is not UTF-8",
       std::string("ab\xC3\x28"
                   "cd\xFF",
                   7),
       "text/plain", false},
      {"2 MiB of binary bytes", binary, "application/octet-stream", false},
  };
  const std::string url = "http://127.0.0.1:" + std::to_string(s_target_port) + "/body";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_body = c.bytes;
    s_body_type = c.content_type;
    // Dumping the address as JSON yields a quoted script literal. It has to come before the digest
    // script, which uses `url` without declaring it.
    const json got = s_driver->execute_async("const url = " + json(url).dump() + ";" + kBodyDigestScript);
    ASSERT_FALSE(got.contains("error")) << got;
    // The list also fixes the order, since Object.keys returns such names in the order they were
    // added to the record.
    EXPECT_EQ(got["keys"],
              "status,status_text,headers,content_type,is_text,body,body_base64,size,truncated,time_ms,"
              "final_url,remote_ip");
    EXPECT_EQ(got["is_text"], c.want_text);
    // Exactly one of the two members carries the body and the other is null, so the page can tell
    // them apart without looking at the content.
    EXPECT_EQ(got["body"], c.want_text ? "string" : "null");
    EXPECT_EQ(got["body_base64"], c.want_text ? "null" : "string");
    // The size counts bytes, not characters: an é adds 2 and an emoji 4.
    EXPECT_EQ(got["size"], c.bytes.size());
    EXPECT_EQ(got["sha256"], sha256_hex(c.bytes));
  }
}

TEST_F(Page, AgentStatusReportsTheRunningAgent) {
  const json answer = s_driver->invoke("agent_status", json::object());
  // The parentheses around the expected value are needed because the macro would otherwise split
  // its arguments at the commas between braces.
  EXPECT_EQ(answer, (json{{"ok", {{"running", true}, {"port", 47123}, {"error", nullptr}}}}));
}

TEST_F(Page, CallsAreRefusedWithPlainTexts) {
  struct Case {
    const char* name;
    const char* command;
    json args;
    const char* want;
  };
  const Case cases[] = {
      {"upper-case command", "SEND_HTTP", json::object(), "Command SEND_HTTP not found"},
      {"unknown command", "open_file", json::object(), "Command open_file not found"},
      {"missing req", "send_http", json::object(),
       "invalid args `req` for command `send_http`: command send_http missing required key req"},
      {"unknown method",
       "send_http",
       {{"req", {{"method", "GE T"}, {"url", "http://127.0.0.1:9/"}, {"body", {{"mode", "none"}}}}}},
       "Unknown HTTP method."},
      {"refused window operation",
       "window.set_title",
       {{"title", "Other"}},
       "The operation window.set_title is not allowed."},
      {"refused app operation", "app.exit", json::object(), "The operation app.exit is not allowed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The type check makes sure that the page gets the text itself and not an object wrapped
    // around it.
    EXPECT_EQ(s_driver->invoke(c.command, c.args), (json{{"error", c.want}, {"type", "string"}}));
  }
  // The updater is asked through its own function here, so the refusal has to hold on that way in
  // as well as for invoke(). This script passes no type, hence the shorter expected object.
  const json updater = s_driver->execute_async(
      "window.__VELMORA__.updater.check().then((v) => done({ ok: v }), (e) => done({ error: e }));");
  EXPECT_EQ(updater, (json{{"error", "The operation updater.check is not allowed."}}));
  // A last look at the page: after all the refusals it must still run scripts and have its
  // interface.
  EXPECT_EQ(s_driver->execute("return document.title.length > 0 && window.__VELMORA__ !== undefined;"), true);
}

TEST_F(Page, GrantedQueriesAnswerFromTheLiveWindow) {
  EXPECT_EQ(s_driver->invoke("window.title", json::object()), (json{{"ok", "Velmora"}}));
  EXPECT_EQ(s_driver->invoke("app.version", json::object()), (json{{"ok", "1.0.0"}}));
  EXPECT_EQ(s_driver->invoke("app.identifier", json::object()), (json{{"ok", "com.tandrel.velmora"}}));
  EXPECT_EQ(s_driver->invoke("window.get_all_windows", json::object()), (json{{"ok", {"main"}}}));
  EXPECT_EQ(s_driver->invoke("window.is_resizable", json::object()), (json{{"ok", true}}));
  const json size = s_driver->invoke("window.inner_size", json::object());
  // Still the size at start, which holds only as long as no test of this suite resizes the shared
  // window.
  EXPECT_EQ(size, (json{{"ok", {{"width", 1360}, {"height", 860}}}}));
}

TEST_F(Page, SchemeServesTheIndexForEveryClientRoute) {
  const json answer = s_driver->execute_async(R"(
    const get = async (path) => { const r = await fetch(path); return { status: r.status, text: await r.text() }; };
    Promise.all(['/index.html', '/w/12/settings', '/', '/login?next=%2Fw%2F1'].map(get))
      .then((list) => done(list), (e) => done(String(e)));
  )");
  // Checked before any indexing: had a fetch failed, the script would have returned a string in
  // place of the list.
  ASSERT_TRUE(answer.is_array() && answer.size() == 4) << answer;
  EXPECT_EQ(answer[0]["status"], 200);
  EXPECT_NE(answer[0]["text"].get<std::string>().find("<html"), std::string::npos);
  // Status and text must both equal those of /index.html, so a route that answers 200 with
  // different content fails too.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(answer[i], answer[0]) << i;
}

// The worker's policy must hold in WebKit too: the sandbox checks it before running
// anything, so a missing policy would show here as a script that did not run.
TEST_F(Page, ScriptSandboxRunsScriptsWithoutNetwork) {
  // The path begins with /sandbox so that the server's counter notices any request, whichever of
  // the four ways it comes by.
  const std::string target = "http://127.0.0.1:" + std::to_string(s_target_port) + "/sandbox";
  const json answer = s_driver->execute_async("const target = " + json(target).dump() + ";\n" + R"(
    const code = `pm.variables.set('ran', 'yes');
      pm.test('fetch', () => fetch('${target}/fetch'));
      pm.test('import', () => import('${target}/import.js'));
      pm.test('WebSocket', () => new WebSocket('${target.replace('http:', 'ws:')}/ws'));
      pm.test('importScripts', () => importScripts('${target}/classic.js'));`;
    const worker = new Worker(new URL('script-sandbox.js', document.baseURI));
    worker.onmessage = (e) => done(e.data);
    worker.onerror = (e) => done({ error: e.message });
    worker.postMessage({ phase: 'pre', scripts: [{ label: 'Pre-request', code }], requestName: 'Probe',
      request: { method: 'GET', url: '', headers: [], body: { mode: 'none', raw: '' } },
      local: {}, environment: {}, globals: {}, environmentId: null, environmentName: null });
  )");
  ASSERT_TRUE(answer.contains("errors")) << answer;
  EXPECT_EQ(answer["errors"], json::array()) << answer;
  // The variable proves that the script ran. Without it, four failed tests could just as well mean
  // that the code was never started.
  EXPECT_EQ(answer["local"], (json{{"ran", "yes"}}));
  const std::string locked = "Network access is not available in scripts.";
  ASSERT_EQ(answer["tests"].size(), 4u) << answer;
  for (const json& test : answer["tests"]) {
    SCOPED_TRACE(test.dump());
    EXPECT_EQ(test["passed"], false);
    // The import only has to fail; its text is not compared, while the other three must give the
    // sandbox's own message.
    if (test["name"] != "import") {
      EXPECT_EQ(test["error"], locked);
    }
  }
  // The failures above are what the script saw; this is the server's side of it, showing that
  // nothing got out before an error was raised.
  EXPECT_EQ(s_sandbox_hits.load(), 0);
}

// Each storage road as a script would use it, whether or not this engine has it: one phase
// stores the text "kept", a fresh worker in the next phase reads back what it finds.
TEST_F(Page, ScriptSandboxKeepsNothingForTheNextRun) {
  // The first phase runs element 0 of each pair, which stores, and the second runs element 1,
  // which reads. Each phase has its own worker and ends it after the answer, so a value could only
  // pass between them through storage. A road that the engine lacks fails its test too, so the
  // same expectations hold on any engine.
  const json answer = s_driver->execute_async(R"js(
    const roads = {
      'IndexedDB': [
        `new Promise((done, fail) => {
          const open = indexedDB.open('velmora', 1);
          open.onupgradeneeded = () => open.result.createObjectStore('kept');
          open.onsuccess = () => { const t = open.result.transaction('kept', 'readwrite'); t.objectStore('kept').put('kept', 'k'); t.oncomplete = done; t.onerror = fail; };
          open.onerror = fail;
        })`,
        `new Promise((done, fail) => {
          const open = indexedDB.open('velmora', 1);
          open.onsuccess = () => { const get = open.result.transaction('kept').objectStore('kept').get('k'); get.onsuccess = () => done(get.result); };
          open.onerror = fail;
        })`],
      'Cache Storage': [
        "caches.open('velmora').then((c) => c.put('/kept', new Response('kept')))",
        "caches.open('velmora').then((c) => c.match('/kept')).then((r) => r && r.text())"],
      'the origin private file system': [
        `navigator.storage.getDirectory().then((d) => d.getFileHandle('kept', { create: true }))
          .then((h) => h.createWritable()).then(async (w) => { await w.write('kept'); await w.close(); })`,
        "navigator.storage.getDirectory().then((d) => d.getFileHandle('kept')).then((h) => h.getFile()).then((f) => f.text())"],
      'a storage bucket': [
        "navigator.storageBuckets.open('velmora').then((b) => b.caches.open('kept')).then((c) => c.put('/kept', new Response('kept')))",
        "navigator.storageBuckets.open('velmora').then((b) => b.caches.open('kept')).then((c) => c.match('/kept')).then((r) => r && r.text())"],
      'the file system of webkitRequestFileSystem': [
        `new Promise((done, fail) => webkitRequestFileSystem(TEMPORARY, 1024, (fs) =>
          fs.root.getFile('kept', { create: true }, (entry) => entry.createWriter((w) => { w.onwriteend = done; w.onerror = fail; w.write(new Blob(['kept'])); }, fail), fail), fail))`,
        `new Promise((done, fail) => webkitRequestFileSystem(TEMPORARY, 1024, (fs) =>
          fs.root.getFile('kept', {}, (entry) => entry.file((f) => f.text().then(done), fail), fail), fail))`],
    };
    const phase = (part) => new Promise((finish) => {
      const code = Object.entries(roads)
        .map(([name, road]) => `pm.test(${JSON.stringify(name)}, () => (${road[part]}).then((found) => console.log(${JSON.stringify(name)} + ': ' + found)));`)
        .join('\n');
      const worker = new Worker(new URL('script-sandbox.js', document.baseURI));
      worker.onmessage = (e) => { worker.terminate(); finish(e.data); };
      worker.onerror = (e) => finish({ error: e.message });
      worker.postMessage({ phase: 'pre', scripts: [{ label: 'Pre-request', code }], requestName: 'Probe',
        request: { method: 'GET', url: '', headers: [], body: { mode: 'none', raw: '' } },
        local: {}, environment: {}, globals: {}, environmentId: null, environmentName: null });
    });
    phase(0).then((stored) => phase(1).then((read) => done({ stored, read })));
  )js");
  // Both phases are held to the same result: storing has to fail in its own right, not merely
  // leave nothing to be read.
  for (const char* part : {"stored", "read"}) {
    SCOPED_TRACE(part);
    const json& result = answer[part];
    ASSERT_TRUE(result.contains("tests")) << answer;
    EXPECT_EQ(result["errors"], json::array()) << result;
    // A log line is written only when a road's promise is fulfilled, so an empty log confirms that
    // none of them worked or handed back a value.
    EXPECT_EQ(result["logs"], json::array()) << result;
    ASSERT_EQ(result["tests"].size(), 5u) << result;
    for (const json& test : result["tests"]) EXPECT_EQ(test["passed"], false) << test;
  }
}

TEST_F(Page, NavigationAndNewWindowsStayInTheApp) {
  const json opened = s_driver->execute("return window.open('https://velmora.app/') === null;");
  EXPECT_EQ(opened, true);
  // The script returns at once and the navigation would follow afterwards, so the pause below is
  // needed; without it the origin would be read too early and would always look right.
  s_driver->execute("location.href = 'http://127.0.0.1:" + std::to_string(s_target_port) + "/hello'; return 1;");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(s_driver->execute("return location.origin;"), "velmora://localhost");
  // Beyond the origin, the page's calls must still be answered, which a half-finished navigation
  // could have broken.
  EXPECT_EQ(s_driver->invoke("agent_status", json::object())["ok"]["running"], true);
}

TEST_F(Page, AClickedLinkToANewWindowOpensInTheUsersBrowser) {
  // A stand-in browser, registered as the desktop's handler of web addresses, notes what it is given.
  const std::filesystem::path home(*s_home);
  const std::filesystem::path opened = home / "opened.txt";
  const std::filesystem::path browser = home / "browser.sh";
  // These are the folders that window_env() names as XDG_DATA_HOME and XDG_CONFIG_HOME, so the
  // program under test finds this handler and not one of the machine it runs on.
  std::filesystem::create_directories(home / "data" / "applications");
  std::filesystem::create_directories(home / "config");
  const auto write = [](const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; };
  // Appends and does not overwrite, so a link that is opened twice leaves two lines and fails the
  // comparison below.
  write(browser, "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  write(home / "data" / "applications" / "test-browser.desktop",
        "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.string() +
            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  write(home / "config" / "mimeapps.list",
        "[Default "
        "Applications]\nx-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n");

  // The link is fixed in the top left corner above everything else, because the driver clicks with
  // a real pointer and an element of the page lying over it would take the click.
  s_driver->execute(
      "const a = document.createElement('a'); a.id = 'open-outside'; a.textContent = 'Open';"
      "a.href = 'http://localhost:4200/p/abc'; a.target = '_blank'; a.rel = 'noopener noreferrer';"
      "a.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;padding:8px;background:#fff';"
      "document.body.appendChild(a); return 1;");
  ASSERT_TRUE(s_driver->click("//a[@id='open-outside']"));
  for (int i = 0; i < 100 && !std::filesystem::exists(opened); ++i) std::this_thread::sleep_for(100ms);
  // The file can exist before its line is written, and a second opening would come slightly later;
  // the pause covers both.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(shell("cat '" + opened.string() + "' 2>/dev/null"), "http://localhost:4200/p/abc\n");
  // The session is shared, so the link is taken out again. The same call shows that the window
  // itself did not follow it.
  EXPECT_EQ(s_driver->execute("document.getElementById('open-outside').remove(); return location.origin;"),
            "velmora://localhost");
}

TEST_F(Page, DownloadsLandInTheDownloadFolderUnderASafeName) {
  s_driver->execute(
      "const a = document.createElement('a');"
      "a.href = URL.createObjectURL(new Blob(['{\"a\":1}'], { type: 'application/json' }));"
      "a.download = '../up:one.json'; document.body.appendChild(a); a.click(); a.remove(); return 1;");
  // The suggested name '../up:one.json' has to lose its step to the parent folder, and its colon
  // becomes an underscore, which leaves up_one.json.
  const std::filesystem::path want = std::filesystem::path(*s_home) / "Downloads" / "up_one.json";
  for (int i = 0; i < 100 && !std::filesystem::exists(want); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(std::filesystem::exists(want)) << shell("find '" + *s_home + "' -name '*one*'");
  // The file may appear before its content is complete, so reading it waits a moment longer.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(shell("cat '" + want.string() + "'"), "{\"a\":1}");
  // This is where the name would have led from Downloads if its "../" had been followed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(*s_home) / "up_one.json"));
}

// Uses a session of its own, since the agent has to meet the taken port while its program is
// starting; in the shared session of the Page suite it already runs on that port.
TEST(BusyAgentPort, TheWindowStillOpensAndAgentStatusReportsWhy) {
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  // Earlier tests leave agent connections in TIME_WAIT on this port; a listener still holds it.
  const int reuse = 1;
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(47123);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port must be held before the program starts, so a failure here ends the test instead of
  // checking an agent that started normally.
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port 47123 is taken";
  ASSERT_EQ(listen(holder, 1), 0);
  {
    // The inner block ends the session before the socket is closed, so the port stays taken for
    // the program's whole life.
    const std::string home = fresh_home("busy");
    WebDriverSession driver(VELMORA_AUTOMATION_PROGRAM, {}, window_env(home), home);
    ASSERT_TRUE(driver.ready());
    // The window and its calls work as usual and only the agent reports a failure. Error 98 is
    // Linux's number for an address in use, so the expected text is tied to that platform.
    EXPECT_EQ(
        driver.invoke("agent_status", json::object()),
        (json{{"ok",
               {{"running", false},
                {"port", 47123},
                {"error", "The local agent could not start on port 47123: Address already in use (os error 98)"}}}}));
  }
  close(holder);
}

}  // namespace
}  // namespace velmora::testing
