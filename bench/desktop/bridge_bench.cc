// Large answers through the window's bridge: send_http of a 10 MiB body timed in the page,
// beside the native capture of the same answer (the record's time_ms), and the longest time
// the page's main thread could not run a task meanwhile. Run under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/desktop/velmora_bridge_bench [--check] [runs=9]
//
// The page is the real client in the automation program, driven by WebKitWebDriver; a
// loopback server answers with 10 MiB of ASCII text, of text with non-ASCII characters and of
// binary bytes. The bodies take turns within each run; medians are printed. Beside each, the
// engine's own road for the same bytes: the page fetching them straight from the loopback
// server and reading them as text (bytes for the binary body), with no send and no bridge.
// With --check it starts the server and the page, then stops before the first send.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/limits.h"
#include "bench_options.h"
#include "support/test_server.h"
#include "test_process.h"
#include "webdriver_session.h"

namespace {

using nlohmann::json;

// One send in the page: the time until the record is in hand, the record's own time_ms, and
// the longest gap between the ticks of a message loop that runs while the call is out. `url`
// and `want` (the body's length in the page) are defined before it.
// The message loop that measures the page's longest stall while `work` (a promise) is out;
// `url` and `want` (the expected length in the page) are defined before it.
constexpr const char* kStallLoop = R"(
  const channel = new MessageChannel();
  let running = true, last = performance.now(), stall = 0;
  channel.port1.onmessage = () => {
    const now = performance.now();
    stall = Math.max(stall, now - last);
    last = now;
    if (running) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
  const start = performance.now();
  const finish = (length, native) => {
    running = false;
    return { page: performance.now() - start, native, stall, ok: length === want };
  };
)";

// One send in the page: the time until the record is in hand, the record's own time_ms, and
// the longest stall meanwhile.
constexpr const char* kSendScript = R"(
  window.__VELMORA__.core.invoke('send_http', { req: { method: 'GET', url, body: { mode: 'none' } } }).then(
    (r) => done(finish(r.status === 200 ? (r.body ?? r.body_base64 ?? '').length : -1, r.time_ms)),
    (e) => done({ error: String(e) }));
)";

// The same bytes fetched by the page itself: the engine's floor for moving them into the page.
constexpr const char* kFetchScript = R"(
  fetch(url, { cache: 'no-store' })
    .then((r) => (binary ? r.arrayBuffer().then((b) => b.byteLength) : r.text().then((t) => t.length)))
    .then((length) => done(finish(length, 0)), (e) => done({ error: String(e) }));
)";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string ascii_text() {
  std::string text(velmora::kMaxCapturedBody, 'a');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  for (std::size_t i = 63; i < text.size(); i += 64) text[i] = '\n';
  return text;
}

// "é" (2 bytes) and "€" (3 bytes) among ASCII, cut to whole characters.
std::string non_ascii_text() {
  std::string text;
  text.reserve(velmora::kMaxCapturedBody);
  while (text.size() + 16 <= velmora::kMaxCapturedBody)
    text +=
        "caf\xC3\xA9 \xE2\x82\xAC"
        "12 quote\"\n";
  return text;
}

std::string binary_bytes() {
  std::string bytes(velmora::kMaxCapturedBody, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// The runs and their report; false when the goal is missed. A failed step throws, so that the
// page's session and its program are ended on the way out.
bool bench(const velmora::bench::BenchOptions& options) {
  const int runs = options.values[0];
  struct Body {
    const char* name;
    std::string bytes;
    const char* content_type;
    std::size_t page_length;  // of body (UTF-16 units) or body_base64
    std::vector<double> page, native, stall, fetched, fetch_stall;
  };
  std::vector<Body> bodies;
  bodies.push_back({"text", ascii_text(), "text/plain", velmora::kMaxCapturedBody, {}, {}, {}, {}, {}});
  std::string mixed = non_ascii_text();
  std::size_t units = 0;
  for (unsigned char c : mixed) units += (c & 0xC0) != 0x80;
  bodies.push_back({"text, non-ASCII", std::move(mixed), "text/plain; charset=utf-8", units, {}, {}, {}, {}, {}});
  bodies.push_back({"binary",
                    binary_bytes(),
                    "application/octet-stream",
                    (velmora::kMaxCapturedBody + 2) / 3 * 4,
                    {},
                    {},
                    {},
                    {},
                    {}});

  velmora::testing::TestServer server(velmora::testing::TestServer::Scheme::Http);
  for (const Body& body : bodies) {
    const std::string path = "/" + std::to_string(&body - bodies.data());
    server.routes().Get(path, [&body](const httplib::Request&, httplib::Response& res) {
      res.set_header("Access-Control-Allow-Origin", "*");
      res.set_content(body.bytes, body.content_type);
    });
  }
  server.start();

  const std::string home = velmora::testing::fresh_home("bridge-bench");
  const std::map<std::string, std::string> env = {{"HOME", home},
                                                  {"XDG_CACHE_HOME", home + "/cache"},
                                                  {"XDG_DATA_HOME", home + "/data"},
                                                  {"XDG_CONFIG_HOME", home + "/config"},
                                                  {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                                  {"https_proxy", "http://127.0.0.1:9"},
                                                  {"no_proxy", "127.0.0.1,localhost"}};
  velmora::testing::WebDriverSession page(VELMORA_AUTOMATION_PROGRAM, {}, env, home);
  if (!page.ready()) throw std::runtime_error("WebKitWebDriver could not start a session");
  if (options.check) {
    velmora::bench::report_set_up(options);
    return true;
  }
  // One warm-up send of each, then the runs.
  for (int run = -1; run < runs; ++run) {
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      Body& body = bodies[(k + static_cast<std::size_t>(std::max(run, 0))) % bodies.size()];
      const std::string url = server.url("/" + std::to_string(&body - bodies.data()));
      const std::string binary = std::string(body.name) == "binary" ? "true" : "false";
      const auto timed = [&](const char* script, std::size_t want) {
        const json result = page.execute_async("const url = " + json(url).dump() + ", want = " + std::to_string(want) +
                                               ", binary = " + binary + ";" + kStallLoop + script);
        if (!result.is_object() || result.value("ok", false) != true) {
          throw std::runtime_error(std::string(body.name) + ": " + result.dump());
        }
        return result;
      };
      const json sent = timed(kSendScript, body.page_length);
      const json fetched = timed(kFetchScript, binary == "true" ? body.bytes.size() : body.page_length);
      if (run < 0) continue;
      body.page.push_back(sent["page"].get<double>());
      body.native.push_back(sent["native"].get<double>());
      body.stall.push_back(sent["stall"].get<double>());
      body.fetched.push_back(fetched["page"].get<double>());
      body.fetch_stall.push_back(fetched["stall"].get<double>());
    }
  }
  std::printf("%-16s %10s %11s %8s %18s %11s %12s\n", "10 MiB body", "page (ms)", "native (ms)", "ratio",
              "longest stall (ms)", "fetch (ms)", "fetch stall");
  bool met = true;
  for (const Body& body : bodies) {
    const double ratio = median(body.page) / std::max(1.0, median(body.native));
    const double worst = *std::max_element(body.stall.begin(), body.stall.end());
    std::printf("%-16s %10.1f %11.1f %7.2fx %8.1f (max %5.1f) %11.1f %12.1f\n", body.name, median(body.page),
                median(body.native), ratio, median(body.stall), worst, median(body.fetched), median(body.fetch_stall));
    if (std::string(body.name) == "text") met = ratio <= 5.0 && median(body.stall) <= 16.0;
  }
  std::printf(
      "medians of %d runs; goal for text: within 5x the native capture, no stall over 16 ms; fetch: the page\n"
      "reading the same bytes straight from the loopback server, the engine's own road\n",
      runs);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr velmora::bench::BenchSetting kSettings[] = {{"runs", 9}};
  const auto options = velmora::bench::read_bench_options(argc, argv, kSettings);
  if (!options) return 1;
  try {
    return bench(*options) ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_bridge_bench: %s\n", e.what());
    return 1;
  }
}
