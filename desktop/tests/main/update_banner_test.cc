// The update banner in the real desktop window: the automation program checks a loopback HTTPS
// update server 5 s after start, shows the offer at the bottom left, and on "Update and
// restart" downloads, verifies and starts a throw-away signed installer, then ends with code 0.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/loopback_servers.h"
#include "support/test_server.h"
#include "test_keys.h"
#include "test_process.h"
#include "test_support.h"
#include "webdriver_session.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kManifestPath = "/downloads/latest.json";

// What the page shows of the offer card, or null while there is none.
constexpr const char* kCardScript = R"(
  const card = [...document.querySelectorAll('[role="status"]')].find((e) => e.textContent.includes('is available'));
  if (!card) return null;
  const box = card.getBoundingClientRect();
  return {
    text: card.innerText,
    live: card.getAttribute('aria-live'),
    left: box.left, bottomGap: innerHeight - box.bottom, width: box.width,
    buttons: [...card.querySelectorAll('button')].map((b) => ({
      label: b.getAttribute('aria-label') ?? b.textContent.trim(), disabled: b.disabled })),
  };
)";

// The card's text once its state is reached within the time-out; the last seen state otherwise.
json wait_for_card(WebDriverSession& page, const std::string& want_text, std::chrono::milliseconds timeout) {
  // A driver error is an object without "text", so it fails the comparison and polling goes on. A
  // caller can therefore get back an object that is not the wanted card, and has to compare the
  // text itself.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  json card;
  while (std::chrono::steady_clock::now() < deadline) {
    card = page.execute(kCardScript);
    if (card.is_object() && card["text"] == want_text) break;
    std::this_thread::sleep_for(100ms);
  }
  return card;
}

// A throw-away installer that records how it was started, renamed into place when complete.
std::string recording_installer(const fs::path& record) {
  // The script prints its own path, then each argument in brackets on a line of its own, so
  // `--profile=work` is recorded as `[--profile=work]` and an argument split in two would show.
  // The final mv means that whoever waits for the record never reads half of it.
  return "#!/bin/sh\n"
         "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
         record.string() +
         ".part'\n"
         "mv '" +
         record.string() + ".part' '" + record.string() + "'\n";
}

// The driver starts this in place of the program, so the test learns the program's id and exit code.
std::string program_wrapper(const fs::path& folder) {
  // The program runs in the background so that its id can be written while it is still running;
  // `wait` then collects its exit code. That code goes through a .part file and a mv, so
  // program.exit is complete as soon as it exists.
  return "#!/bin/sh\n"
         "'" VELMORA_AUTOMATION_PROGRAM
         "' \"$@\" &\n"
         "echo $! > '" +
         (folder / "program.pid").string() +
         "'\n"
         "wait $!\n"
         "echo $? > '" +
         (folder / "program.exit.part").string() +
         "'\n"
         "mv '" +
         (folder / "program.exit.part").string() + "' '" + (folder / "program.exit").string() + "'\n";
}

void write_file(const fs::path& path, const std::string& content,
                fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  // The temporary stream is closed at the end of this statement. A script must no longer be open
  // for writing when it is started, or the system refuses to run it.
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, mode);
}

std::string wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  return read_file(path);
}

// Joins a loopback update server, a signing key and a private home. A test calls offer() first,
// then opens its session with program_env(), and uses release_download() to let the held installer
// through. The server's handlers run on other threads and read the members here, so whatever they
// serve has to be set before the program starts asking.
class UpdateBanner : public ::testing::Test {
 protected:
  ProxyVariablesCleared m_no_proxies;

  void SetUp() override {
    fs::create_directories(m_temp);
    write_file(m_home / "ca.pem", m_server.ca_pem());
    write_file(m_home / "velmora-program", program_wrapper(m_home), fs::perms::owner_all);
    m_server.routes().Get(kManifestPath, [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(m_manifest, "application/json");
    });
    m_server.routes().Get("/setup", [this](const httplib::Request&, httplib::Response& res) {
      // Held back until the test has seen the card in its installing state.
      std::unique_lock lock(m_mutex);
      // The predicate makes a release that came before the request count too. The 15 s limit lets
      // the handler finish when a test stopped early and nothing releases it.
      m_released.wait_for(lock, 15s, [this] { return m_release; });
      res.set_content(m_installer, "application/octet-stream");
    });
    m_server.start();
  }

  void TearDown() override {
    // Done first, so that a handler still waiting in /setup can finish at once instead of sitting
    // out its time limit.
    release_download();
    std::error_code ignored;
    fs::remove_all(m_home, ignored);
  }

  void offer(const std::string& download_path) {
    // The signature is made over exactly the bytes that /setup serves, so the installer must not
    // change after this. The download path decides the outcome: "/setup" has a route in this
    // fixture, while any other path lets the download fail.
    m_installer = recording_installer(m_record);
    const std::string signature = m_keys.sign(m_installer, "timestamp:1700000000\tfile:setup\tversion:1.0.1");
    m_manifest =
        json{{"version", "1.0.1"},
             {"notes", "Faster start-up."},
             {"pub_date", "2025-01-02T03:04:05Z"},
             {"platforms", {{"linux-x86_64", {{"url", m_server.url(download_path)}, {"signature", signature}}}}}}
            .dump();
  }

  void release_download() {
    std::lock_guard lock(m_mutex);
    m_release = true;
    m_released.notify_all();
  }

  // Unlike window_env(), this sets no proxy, because the update check has to reach the loopback
  // server. TMPDIR points into the test's home, which lets a test list exactly what the update
  // left behind.
  std::map<std::string, std::string> program_env() const {
    const std::string home = m_home.string();
    return {{"HOME", home},
            {"XDG_CACHE_HOME", home + "/cache"},
            {"XDG_DATA_HOME", home + "/data"},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"TMPDIR", m_temp.string()},
            {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
            {"VELMORA_TEST_UPDATE_ENDPOINT", m_server.url(kManifestPath)},
            {"VELMORA_TEST_UPDATE_PUBKEY", m_keys.pubkey()},
            {"VELMORA_TEST_UPDATE_CA_FILE", (m_home / "ca.pem").string()}};
  }

  bool program_running() const {
    const std::string pid = read_file(m_home / "program.pid");
    // Signal 0 delivers nothing and only asks whether the process exists. The exit file is looked
    // at as well, since a pid can be given to another process once the program has ended.
    return !pid.empty() && !fs::exists(m_home / "program.exit") && kill(std::stoi(pid), 0) == 0;
  }

  std::string window_screenshot(const std::string& path) const {
    const std::string id = shell("xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n1");
    // Error output is merged into the result, so an empty string means the picture was taken
    // without a complaint.
    return shell("import -window " + id.substr(0, id.find('\n')) + " '" + path + "' 2>&1");
  }

  // Members are built in the order written, and m_temp and m_record are derived from m_home, so it
  // has to stay above them.
  fs::path m_home = fresh_home("update-banner");
  fs::path m_temp = m_home / "tmp";
  fs::path m_record = m_home / "installer-record";
  TestServer m_server{TestServer::Scheme::Https};
  TestKeys m_keys;
  std::string m_manifest, m_installer;
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_release = false;
};

TEST_F(UpdateBanner, OffersTheUpdateAndInstallsItOnTheClick) {
  offer("/setup");
  WebDriverSession page(m_home / "velmora-program", {"--profile=work"}, program_env(), m_home);
  ASSERT_TRUE(page.ready()) << "WebKitWebDriver could not start a session";

  const json offered = wait_for_card(
      page, "Velmora 1.0.1 is available\nYou have 1.0.0. Faster start-up.\n×\nUpdate and restart\nLater", 20s);
  ASSERT_TRUE(offered.is_object()) << "no card within 20 s: " << offered;
  EXPECT_EQ(offered["text"],
            "Velmora 1.0.1 is available\nYou have 1.0.0. Faster start-up.\n×\nUpdate and restart\nLater");
  EXPECT_EQ(offered["live"], "polite");
  // The script measures against the page's viewport: bottomGap is innerHeight minus the card's
  // lower edge. With 16 here and 16 below, the card sits 16 CSS pixels from both sides of the
  // bottom left corner.
  EXPECT_EQ(offered["left"], 16);
  EXPECT_EQ(offered["bottomGap"], 16);
  EXPECT_EQ(offered["width"], 380);
  // "Later" appears twice because the script prefers aria-label to the visible text: the × button
  // in the card's text is listed here under its label.
  EXPECT_EQ(offered["buttons"], json::parse(R"([{"label":"Later","disabled":false},
    {"label":"Update and restart","disabled":false},{"label":"Later","disabled":false}])"));
  EXPECT_EQ(window_screenshot(VELMORA_BANNER_SCREENSHOT), "");

  ASSERT_TRUE(page.click("//button[normalize-space()='Update and restart']"));
  const json installing =
      wait_for_card(page, "Velmora 1.0.1 is available\nYou have 1.0.0. Faster start-up.\nDownloading…", 10s);
  // /setup is still holding its answer at this point, which keeps this state on screen long enough
  // to be checked. Releasing it earlier could let the program end before the card was read.
  EXPECT_EQ(installing["buttons"], json::parse(R"([{"label":"Downloading…","disabled":true}])")) << installing;
  release_download();

  EXPECT_EQ(wait_for_file(m_home / "program.exit", 30s), "0\n") << "the program ended with code 0";
  // Waited for separately, because the installer is a process of its own and may write its record
  // after the program has ended.
  const std::string record = wait_for_file(m_record, 10s);
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(m_temp)) folders.push_back(entry.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folders[0].filename().string().starts_with("Velmora-1.0.1-updater-")) << folders[0];
  const fs::path installer = folders[0] / "Velmora-1.0.1-installer";
  EXPECT_EQ(record, installer.string() + "\n[/P]\n[/UPDATE]\n[/R]\n[/ARGS]\n[--profile=work]\n");
  EXPECT_EQ(read_file(installer), m_installer) << "the verified download, unchanged";
}

TEST_F(UpdateBanner, AFailedDownloadShowsItsTextAndTheProgramStays) {
  // No route is registered for this path, so the manifest is valid but the download itself is
  // answered with 404.
  offer("/missing");
  WebDriverSession page(m_home / "velmora-program", {}, program_env(), m_home);
  ASSERT_TRUE(page.ready()) << "WebKitWebDriver could not start a session";
  ASSERT_TRUE(
      wait_for_card(page, "Velmora 1.0.1 is available\nYou have 1.0.0. Faster start-up.\n×\nUpdate and restart\nLater",
                    20s)
          .is_object());

  ASSERT_TRUE(page.click("//button[normalize-space()='Update and restart']"));
  const json failed =
      wait_for_card(page,
                    "Velmora 1.0.1 is available\nYou have 1.0.0. Faster start-up.\n"
                    "`Download request failed with status: 404 Not Found`\n×\nUpdate and restart\nLater",
                    10s);
  EXPECT_EQ(failed["text"],
            "Velmora 1.0.1 is available\nYou have 1.0.0. Faster start-up.\n"
            "`Download request failed with status: 404 Not Found`\n×\nUpdate and restart\nLater");
  EXPECT_EQ(failed["buttons"], json::parse(R"([{"label":"Later","disabled":false},
    {"label":"Update and restart","disabled":false},{"label":"Later","disabled":false}])"));
  // Gives a program that wrongly goes on to quit or to start an installer time to do so before the
  // checks below.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(program_running());
  EXPECT_TRUE(fs::is_empty(m_temp)) << "nothing was written";
  EXPECT_FALSE(fs::exists(m_record));
}

// The program is started directly, without a driver, since it has to end before there is any page.
// Exit code and error text are both compared whole, so the message must name the exact path that
// was set.
TEST(UpdateTestSettings, AnUnreadableCertificateFileStopsTheAutomationBuild) {
  const std::string home = fresh_home("update-ca");
  const std::string missing = home + "/no-such-ca.pem";
  Process program({VELMORA_AUTOMATION_PROGRAM},
                  {{"HOME", home},
                   {"XDG_CACHE_HOME", home + "/cache"},
                   {"XDG_DATA_HOME", home + "/data"},
                   {"VELMORA_TEST_UPDATE_CA_FILE", missing}},
                  home);
  EXPECT_EQ(program.wait(20s), std::optional<int>(101));
  EXPECT_EQ(program.err(),
            "error while running Velmora: plugin updater: The test certificate file " + missing + " cannot be read.\n");
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

}  // namespace
}  // namespace velmora::testing
