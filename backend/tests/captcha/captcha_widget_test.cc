// The captcha widget's page script in real headless Chromium: a page on an allowed
// origin loads it from the backend, draws a widget, resets and removes it, and the
// pass it handed out is accepted by the backend.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

std::string page_for(std::uint16_t backend_port) {
  return R"html(<!doctype html><html><body><div id="box"></div><pre id="log"></pre>
<script>
function log(t) { document.getElementById('log').textContent += t + '\n'; }
function go() {
  let tokens = 0;
  const id = turnstile.render(document.getElementById('box'), {
    sitekey: '0xLOCALVELMORA0000000000', theme: 'light',
    callback: (token) => {
      tokens++;
      log('state ' + document.getElementById(id).getAttribute('data-velmora-captcha'));
      if (tokens === 1) { turnstile.reset(id); return; }
      log('pass ' + turnstile.getResponse(id));
      turnstile.remove(id);
      log('boxes ' + document.getElementById('box').children.length);
    },
    'error-callback': () => log('error'),
  });
}
</script>
<script src="http://127.0.0.1:)html" +
         std::to_string(backend_port) + R"html(/captcha/api.js?render=explicit" async onload="go()"></script>
</body></html>)html";
}

// The browser is found as scripts/chromium.mjs finds it, by the shell here: the program
// VELMORA_CHROMIUM names, else `chromium` on PATH; as root it cannot have its sandbox.
std::string run_chromium(const std::string& url, const std::string& profile) {
  std::string command = std::string("timeout 60 \"${VELMORA_CHROMIUM:-chromium}\" --headless ") +
                        (geteuid() == 0 ? "--no-sandbox " : "") +
                        "--disable-gpu --disable-quic --no-first-run --disable-background-networking "
                        "--disable-component-update --disable-sync --user-data-dir=" +
                        profile + " --virtual-time-budget=10000 --dump-dom " + url + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

TEST(CaptchaWidgetTest, DrawsResetsAndRemovesInARealBrowser) {
  httplib::Server pages;
  int page_port = pages.bind_to_any_port("127.0.0.1");
  ASSERT_GT(page_port, 0);
  BackendProcess server({"--allowed-origin", "http://127.0.0.1:" + std::to_string(page_port)});
  std::string html = page_for(server.port());
  pages.Get("/index.html",
            [&](const httplib::Request&, httplib::Response& res) { res.set_content(html, "text/html"); });
  std::thread serving([&] { pages.listen_after_bind(); });

  auto profile = server.data_dir() + "-chromium";
  auto dom = run_chromium("http://127.0.0.1:" + std::to_string(page_port) + "/index.html", profile);
  pages.stop();
  serving.join();
  std::filesystem::remove_all(profile);

  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      dom, match, std::regex("<pre id=\"log\">state passed\nstate passed\npass ([0-9a-f]{64})\nboxes 0\n</pre>")))
      << dom;
  auto registered = server.post("auth_register", {{"name", "Ada"},
                                                  {"email", "ada@example.com"},
                                                  {"password", "secret123"},
                                                  {"password_confirmation", "secret123"},
                                                  {"turnstile_token", match[1].str()}});
  EXPECT_EQ(registered.status, 200) << registered.raw;
}

}  // namespace
}  // namespace velmora::backend::testing
