/*
 * Runs the updater's install path from end to end against a loopback HTTPS server and compares the
 * text it returns. A test sets the manifest, the bytes to serve and the status, then install()
 * points the updater at the manifest address and hands back the resulting message. The route
 * handlers read those fixture fields at request time, so a test can change them between installs
 * without restarting the server. Counters for downloads and clean-up calls, with a listing of the
 * temporary folder, show how far each attempt got.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/loopback_servers.h"
#include "support/test_server.h"
#include "test_keys.h"
#include "test_support.h"
#include "update/updater.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TestServer;

constexpr const char* kPath = "/downloads/latest.json";
// The version field has to match the version the manifest announces once a download is verified,
// so the cases that should pass the signature offer 1.3.0.
const std::string kComment = "timestamp:1700000000\tfile:setup\tversion:1.3.0";

// Installs that must fail: an installer that starts would end the test process, so the exit
// clean-up hook, which runs just before the start, aborts loudly instead.
class UpdateInstall : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before the server below and destroyed after it.
  testing::ProxyVariablesCleared no_proxies;

  void SetUp() override {
    server.routes().Get(kPath, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(manifest, "application/json");
    });
    server.routes().Get("/setup", [this](const httplib::Request&, httplib::Response& response) {
      // Counts each request that reaches this route, including those answered with an error
      // status; /broken and unknown paths leave it alone.
      ++downloads;
      response.status = download_status;
      response.set_content(download, "application/octet-stream");
    });
    // /hop/N costs N + 1 redirects, since /hop/0 still redirects to /setup: /hop/9 makes ten and
    // /hop/10 eleven.
    server.routes().Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      int left = std::stoi(request.matches[1]);
      response.set_redirect(left == 0 ? "/setup" : "/hop/" + std::to_string(left - 1));
    });
    server.routes().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      // Announces 1000 bytes, sends 13 and then returns false to cancel, so the client sees a body
      // shorter than its declared length.
      response.set_content_provider(1000, "application/octet-stream",
                                    [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write("MZ half of it", 13);
                                      return false;
                                    });
    });
    server.start();
  }

  // The manifest announces `version` with the download at `path`, signed over `signed_bytes`.
  void offer(const std::string& version, const std::string& path, const std::string& signed_bytes,
             const std::string& comment = kComment) {
    // The signature covers `signed_bytes`, not what the route serves, so a test can make the two
    // differ.
    manifest = testing::single_manifest(version, server.url(path), keys.sign(signed_bytes, comment));
  }

  std::string install() {
    auto config = testing::test_config({server.url(kPath)}, keys.pubkey(), server.ca_pem());
    config.exit_cleanup = [this] {
      // Counted before the check, so tests that permit a start attempt can assert that the hook
      // ran.
      ++cleanups;
      if (!expect_start_attempt) {
        ADD_FAILURE() << "an installer was about to start";
        std::abort();
      }
    };
    return update_install(config).text;
  }

  // The temporary folders left behind, with their entries.
  std::vector<std::string> leftovers() {
    std::vector<std::string> list;
    for (const auto& name : temp.names(temp.path())) {
      // The last six characters of a folder name vary from run to run; replacing them with "*"
      // gives a name that can be compared. Entries inside are indented by two spaces, one level
      // deep.
      list.push_back(name.substr(0, name.size() - 6) + "*");
      for (const auto& inner : temp.names(temp.path() / name)) list.push_back("  " + inner);
    }
    return list;
  }

  testing::TempFolder temp;
  TestServer server{TestServer::Scheme::Https};
  testing::TestKeys keys;
  std::string manifest;
  std::string download = "MZ installer bytes";
  int download_status = 200;
  int downloads = 0;
  int cleanups = 0;
  bool expect_start_attempt = false;
};

TEST_F(UpdateInstall, NothingNewerIsAnErrorAndDownloadsNothing) {
  offer("1.0.0", "/setup", download);
  EXPECT_EQ(install(), "You already have the latest version.");
  manifest.clear();
  server.routes().Get("/none", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  // Built by hand because install() is tied to kPath, while this check needs the endpoint that
  // answers 204.
  auto config = testing::test_config({server.url("/none")}, keys.pubkey(), server.ca_pem());
  EXPECT_EQ(update_install(config).text, "You already have the latest version.");
  EXPECT_EQ(downloads, 0);
}

TEST_F(UpdateInstall, ACheckFailureEndsItBeforeAnyDownload) {
  manifest = "<html>";
  EXPECT_EQ(install(), "error decoding response body");
  manifest = R"({"version":"2.0.0"})";
  EXPECT_EQ(install(), "the `url` field was not set on the updater response");
  EXPECT_EQ(downloads, 0);
}

TEST_F(UpdateInstall, RefusesDownloadsThatDoNotVerify) {
  testing::TestKeys other;
  struct Case {
    std::string_view name;
    std::string version, path, signed_bytes, comment;
    bool other_key;
    std::string error;
  };
  const Case cases[] = {
      {"a byte changed", "1.3.0", "/setup", "MZ installer bytez", kComment, false, "The signature verification failed"},
      {"another key pair", "1.3.0", "/setup", download, kComment, true,
       "The signature was created with a different key than the one provided"},
      {"signed for another version", "1.3.0", "/setup", download, "timestamp:1\tversion:1.2.0", false,
       "The update was signed for version 1.2.0 but the update endpoint announced version 1.3.0. The endpoint response "
       "may have been tampered with to force installing a different release."},
      {"download status", "1.3.0", "/nowhere", download, kComment, false,
       "`Download request failed with status: 404 Not Found`"},
      {"body breaks off", "1.3.0", "/broken", download, kComment, false, "error decoding response body"},
      {"eleven redirects", "1.3.0", "/hop/10", download, kComment, false,
       "error following redirect for url (" + server.url("/hop/10") + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // offer() signs with `keys` only; the manifest is made here so that one case can sign with the
    // other pair while install() still configures the public key of `keys`.
    manifest = testing::single_manifest(c.version, server.url(c.path),
                                        (c.other_key ? other : keys).sign(c.signed_bytes, c.comment));
    EXPECT_EQ(install(), c.error);
  }
  EXPECT_TRUE(leftovers().empty()) << "nothing is written before the signature has passed";
  // The count is not reset between cases, so this one check covers the whole table.
  EXPECT_EQ(cleanups, 0);
}

TEST_F(UpdateInstall, StatusTextsNameTheReason) {
  struct Case {
    int status;
    std::string_view error;
  };
  const Case cases[] = {
      {500, "`Download request failed with status: 500 Internal Server Error`"},
      {410, "`Download request failed with status: 410 Gone`"},
      {599, "`Download request failed with status: 599 <unknown status code>`"},
  };
  // One offer serves all the cases, as only the status of the download reply changes.
  offer("1.3.0", "/setup", download);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    download_status = c.status;
    EXPECT_EQ(install(), c.error);
  }
}

TEST_F(UpdateInstall, VerifiedDownloadsThatCannotStart) {
  // Correctly signed, so it gets as far as being unpacked; readme.txt left in the folder shows
  // that extraction comes before the search for an installer.
  const std::string zip_without_installer = testing::make_zip({{"readme.txt", "read me"}});
  // The script itself exists when it is started, but its interpreter does not, so the system
  // reports "No such file or directory". The hook has already run by then, hence one clean-up.
  const std::string missing_interpreter = "#!/nonexistent/velmora-interpreter\n";
  struct Case {
    std::string_view name;
    std::string bytes, error;
    std::vector<std::string> left;
    int cleanups;
  };
  const Case cases[] = {
      {"not an installer", "plain text", "invalid updater binary format", {}, 0},
      {"empty download", "", "invalid updater binary format", {}, 0},
      {"archive without installer",
       zip_without_installer,
       "binary for the current target not found in the archive",
       {"Velmora-1.3.0-updater-*", "  readme.txt"},
       0},
      {"program that cannot be started",
       missing_interpreter,
       "No such file or directory (os error 2)",
       {"Velmora-1.3.0-updater-*"},
       1},
  };
  // Without this the last case would abort the test process in the hook.
  expect_start_attempt = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cleanups = 0;
    // Folders left by an earlier case would otherwise appear in this case's listing.
    for (const auto& name : temp.names(temp.path())) fs::remove_all(temp.path() / name);
    download = c.bytes;
    // Signs exactly the bytes served, even when empty, so each failure comes from a step after
    // verification.
    offer("1.3.0", "/setup", download);
    EXPECT_EQ(install(), c.error);
    EXPECT_EQ(leftovers(), c.left) << "a written installer is removed again; the folder stays";
    EXPECT_EQ(cleanups, c.cleanups);
  }
}

TEST_F(UpdateInstall, FollowsRedirectsAndPlainHttpForTheDownload) {
  TestServer plain(TestServer::Scheme::Http);
  plain.routes().Get("/setup", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(download, "application/octet-stream");
  });
  plain.start();
  // Signed but not an installer: the format error can only appear once the complete file has
  // arrived and verified, so it serves as proof that the download succeeded.
  download = "verified, but no installer";
  expect_start_attempt = true;
  offer("1.3.0", "/hop/9", download);
  EXPECT_EQ(install(), "invalid updater binary format") << "ten redirects reach the file";
  // The manifest itself still comes over HTTPS; only the download address inside it is plain HTTP.
  manifest = testing::single_manifest("1.3.0", plain.url("/setup"), keys.sign(download, kComment));
  EXPECT_EQ(install(), "invalid updater binary format") << "an http download address is used as given";
}

}  // namespace
}  // namespace velmora
