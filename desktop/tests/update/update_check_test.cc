/*
 * Runs update checks against loopback servers and compares the answer, a JSON text, `null` or an
 * error, with an exact string. The UpdateCheck fixture holds the key pair, the certificate to
 * trust and a record of what the server received. A test starts its server, puts that server's
 * certificate into `ca`, and only then calls config(), which copies the value into the
 * configuration. The last test needs no server: it reads configuration entries and tries an empty
 * endpoint list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "support/loopback_servers.h"
#include "support/test_server.h"
#include "test_keys.h"
#include "test_support.h"
#include "update/updater.h"

namespace velmora {
namespace {

using testing::TestServer;

constexpr const char* kPath = "/downloads/latest.json";

// GoogleTest builds a new fixture for each test, so keys, hit count and recorded headers do not
// carry over from one to the next.
class UpdateCheck : public ::testing::Test {
 protected:
  // Declared first, so it is made before the other members and destroyed after them.
  testing::ProxyVariablesCleared m_no_proxies;

  // Serves `body` with `status` on the manifest path and starts the server.
  void serve(TestServer& server, int status, std::string body, std::string type = "application/json") {
    // Body and type are captured by value because the handler runs after serve() has returned;
    // `this` must outlive the server, as it does for a server local to the test.
    server.routes().Get(kPath,
                        [this, status, body, type](const httplib::Request& request, httplib::Response& response) {
                          // Counted on a server thread while the test thread may read it, hence
                          // the atomic.
                          ++hits;
                          accept = request.get_header_value("Accept");
                          user_agent = request.get_header_value("User-Agent");
                          response.status = status;
                          response.set_content(body, type.c_str());
                        });
    server.start();
  }

  // Uses the current `ca`, so that must be set first; setting it later does not change a
  // configuration already made.
  UpdaterConfig config(std::vector<std::string> endpoints) {
    return testing::test_config(std::move(endpoints), keys.pubkey(), ca);
  }

  // Folds the three outcomes into one string: the update as JSON, "null" for no update, or the
  // error after "error: ".
  std::string check(const UpdaterConfig& c) {
    auto result = update_check(c);
    return result ? write_update_check_result(*result) : "error: " + result.error();
  }

  testing::TestKeys keys;
  std::string ca;
  std::atomic<int> hits{0};
  std::string accept, user_agent;
};

TEST_F(UpdateCheck, AnswersFromTheManifest) {
  // The signature is a mere "s" and the rows still get their update, so a check does not verify
  // signatures.
  const std::string entry = R"("url":"https://127.0.0.1/setup","signature":"s")";
  const std::string linux_only = R"("platforms":{"linux-x86_64":{"url":"https://127.0.0.1/l","signature":"s"}})";
  struct Case {
    std::string_view name;
    int status;
    std::string body, answer;
  };
  // The running version is 1.0.0. A pre-release ranks below its release, so 1.0.0-rc.1 is no
  // update, while build metadata ranks above none, so 1.0.0+2 is one. The `v` of v1.1.0-beta.1 is
  // dropped from the answer. A single-shape manifest without `url` is an error even when it is not
  // newer, but a missing platform is one only for a newer version. That message names
  // linux-x86_64, so the table expects to run on that platform.
  const Case cases[] = {
      {"204 is no update", 204, "", "null"},
      {"204 whatever the body", 204, "not json", "null"},
      {"equal version", 200, R"({"version":"1.0.0",)" + entry + "}", "null"},
      {"lower version", 200, R"({"version":"0.9.9",)" + entry + "}", "null"},
      {"pre-release of the running version", 200, R"({"version":"1.0.0-rc.1",)" + entry + "}", "null"},
      {"newer with notes", 200, R"({"version":"1.0.1","notes":"Faster <b>sends</b>\nand fixes",)" + entry + "}",
       R"({"version":"1.0.1","current":"1.0.0","notes":"Faster <b>sends</b>\nand fixes","mobile":false})"},
      {"newer without notes", 203, R"({"version":"v1.1.0-beta.1",)" + entry + "}",
       R"({"version":"1.1.0-beta.1","current":"1.0.0","notes":null,"mobile":false})"},
      {"build metadata counts", 200, R"({"version":"1.0.0+2",)" + entry + "}",
       R"({"version":"1.0.0+2","current":"1.0.0","notes":null,"mobile":false})"},
      {"this platform's entry", 200, R"({"version":"1.0.1",)" + linux_only + "}",
       R"({"version":"1.0.1","current":"1.0.0","notes":null,"mobile":false})"},
      {"json whatever the content type", 200, R"({"version":"1.0.1",)" + entry + "}",
       R"({"version":"1.0.1","current":"1.0.0","notes":null,"mobile":false})"},
      {"404", 404, "missing", "error: Could not fetch a valid release JSON from the remote"},
      {"500", 500, "", "error: Could not fetch a valid release JSON from the remote"},
      {"html page", 200, "<html>hi</html>", "error: error decoding response body"},
      {"empty body", 200, "", "error: error decoding response body"},
      {"not a manifest", 200, R"({"version":1.1})", "error: invalid type: floating point `1.1`, expected a string"},
      {"single shape without url, not newer", 200, R"({"version":"1.0.0"})",
       "error: the `url` field was not set on the updater response"},
      {"newer, other platforms only", 200,
       R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"https://x/w","signature":"s"}}})",
       "error: None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object"},
      {"not newer, other platforms only", 200,
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://x/w","signature":"s"}}})", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(TestServer::Scheme::Https);
    // Each server has a certificate of its own, so `ca` is renewed for every row before config()
    // reads it.
    ca = server.ca_pem();
    serve(server, c.status, c.body, c.name == "json whatever the content type" ? "text/html" : "application/json");
    EXPECT_EQ(check(config({server.url(kPath)})), c.answer);
  }
  // The headers are those of the last row's request. That server has been destroyed and its thread
  // joined, so nothing writes to them now.
  EXPECT_EQ(accept, "application/json");
  EXPECT_EQ(user_agent, "velmora-updater/1.0.0");
}

TEST_F(UpdateCheck, TriesEndpointsInOrder) {
  TestServer first(TestServer::Scheme::Https), second(TestServer::Scheme::Https);
  ca = first.ca_pem();
  std::atomic<int> second_hits{0};
  std::string second_body = testing::single_manifest("1.2.0", "https://127.0.0.1/s", "s");
  second.routes().Get(kPath, [&](const httplib::Request&, httplib::Response& response) {
    ++second_hits;
    response.set_content(second_body, "application/json");
  });
  // The handler below holds this and the body by reference, so assigning new values between checks
  // changes what the first endpoint answers.
  int first_status = 204;
  std::string first_body;
  first.routes().Get(kPath, [&](const httplib::Request&, httplib::Response& response) {
    response.status = first_status;
    response.set_content(first_body, "application/json");
  });
  first.start();
  second.start();
  auto both = config({first.url(kPath), second.url(kPath)});
  // Each server has its own throw-away certificate; trust both.
  both.extra_ca_pem = first.ca_pem() + second.ca_pem();

  EXPECT_EQ(check(both), "null");
  EXPECT_EQ(second_hits, 0) << "a 204 ends the check";

  first_status = 200;
  // Valid JSON that lacks `url`, so it is refused as a manifest and not as unreadable.
  first_body = R"({"version":"1.0.1"})";
  EXPECT_EQ(check(both), R"({"version":"1.2.0","current":"1.0.0","notes":null,"mobile":false})");
  EXPECT_EQ(second_hits, 1) << "an invalid manifest moves on to the next endpoint";

  // Still sent with status 200. The second endpoint has a good update, but the count stays at 1
  // because it is not asked.
  first_body = "<html>";
  EXPECT_EQ(check(both), "error: error decoding response body");
  EXPECT_EQ(second_hits, 1) << "an unreadable body ends the check at once";

  // The body is still "<html>", but an error status is judged before the body, so the check moves
  // on to the second endpoint.
  first_status = 503;
  EXPECT_EQ(check(both), R"({"version":"1.2.0","current":"1.0.0","notes":null,"mobile":false})");

  std::string unreachable = "https://127.0.0.1:" + std::to_string(testing::free_port()) + kPath;
  second.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  // The order matters: the connection fails first and the 404 comes last, yet the connection error
  // is the one reported.
  auto unreachable_then_404 = config({unreachable, second.url("/missing")});
  unreachable_then_404.extra_ca_pem = second.ca_pem();
  EXPECT_EQ(check(unreachable_then_404), "error: error sending request for url (" + unreachable + ")")
      << "the last error wins over a missing release";
}

TEST_F(UpdateCheck, ReportsRequestsThatFailOnTheWay) {
  TestServer server(TestServer::Scheme::Https);
  TestServer plain(TestServer::Scheme::Http);
  ca = server.ca_pem();
  // Both servers can deliver this newer version, so a row that expects an error cannot fail merely
  // for lack of a manifest.
  std::string manifest = testing::single_manifest("1.0.1", "https://127.0.0.1/s", "s");
  plain.routes().Get(kPath, [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(manifest, "application/json");
  });
  plain.start();
  // Each hop redirects to the next lower number, and hop 0 to the manifest. From /hop/9 that is
  // nine redirects down to /hop/0 and one more to the manifest, ten in all; /hop/10 needs eleven.
  server.routes().Get(R"(/hop/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
    int left = std::stoi(request.matches[1]);
    response.set_redirect(left == 0 ? kPath : "/hop/" + std::to_string(left - 1));
  });
  server.routes().Get("/to-http", [&](const httplib::Request&, httplib::Response& response) {
    // The target would answer with a good manifest, so a refusal can only come from the change of
    // scheme.
    response.set_redirect(plain.url(kPath));
  });
  server.routes().Get(kPath, [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(manifest, "application/json");
  });
  server.start();

  const std::string update = R"({"version":"1.0.1","current":"1.0.0","notes":null,"mobile":false})";
  std::string unreachable = "https://127.0.0.1:" + std::to_string(testing::free_port()) + kPath;
  struct Case {
    std::string_view name;
    std::string endpoint, ca, answer;
  };
  // Redirect errors name the endpoint as configured, not the hop at which following stopped.
  const Case cases[] = {
      {"ten redirects are followed", server.url("/hop/9"), ca, update},
      {"an eleventh is not", server.url("/hop/10"), ca,
       "error: error following redirect for url (" + server.url("/hop/10") + ")"},
      {"never from https down to http", server.url("/to-http"), ca,
       "error: error following redirect for url (" + server.url("/to-http") + ")"},
      {"unreachable", unreachable, ca, "error: error sending request for url (" + unreachable + ")"},
      {"certificate not trusted", server.url(kPath), "",
       "error: error sending request for url (" + server.url(kPath) + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cfg = config({c.endpoint});
    // Replaces the value that config() took from the fixture, so that a row can choose its own
    // trust.
    cfg.extra_ca_pem = c.ca;
    EXPECT_EQ(check(cfg), c.answer);
  }
}

TEST_F(UpdateCheck, RefusesAManifestAboveItsCap) {
  TestServer server(TestServer::Scheme::Https);
  ca = server.ca_pem();
  // The notes alone are 1024 * 1024 = 1,048,576 bytes, and the JSON around them takes the body
  // past the cap. The manifest also has no `url`, so the expected message shows that the size is
  // judged first.
  serve(server, 200, R"({"version":"1.0.1","notes":")" + std::string(1024 * 1024, 'x') + R"("})");
  EXPECT_EQ(check(config({server.url(kPath)})),
            "error: The update manifest is larger than the 1 MiB the updater accepts.");
}

TEST_F(UpdateCheck, OverlappingChecksAreEachAnswered) {
  TestServer server(TestServer::Scheme::Https);
  ca = server.ca_pem();
  serve(server, 200, testing::single_manifest("1.0.1", "https://127.0.0.1/s", "s"));
  auto cfg = config({server.url(kPath)});
  // The async policy forces a thread for each check; a deferred one would run inside get(), one
  // after the other. Both only read the shared configuration.
  auto a = std::async(std::launch::async, [&] { return check(cfg); });
  auto b = std::async(std::launch::async, [&] { return check(cfg); });
  const std::string update = R"({"version":"1.0.1","current":"1.0.0","notes":null,"mobile":false})";
  EXPECT_EQ(a.get(), update);
  EXPECT_EQ(b.get(), update);
  // Two requests arrived, so neither check was given the other's answer. Both have finished by
  // now, as get() waits for them.
  EXPECT_EQ(hits, 2);
}

TEST(UpdaterConfig, ReadsTheEntryAndRefusesInsecureEndpoints) {
  using nlohmann::json;
  struct Case {
    std::string_view name, entry, result;
  };
  // A good entry shows its first endpoint as the result, and an empty list is accepted at this
  // stage. An http address is refused for its scheme, a relative one because it cannot be parsed
  // without a base. The `windows` part may be left out, but an install mode other than "passive"
  // is refused.
  const Case cases[] = {
      {"the shipped form",
       R"({"endpoints":["https://velmora.app/downloads/latest.json"],"pubkey":"a2V5","windows":{"installMode":"passive"}})",
       "https://velmora.app/downloads/latest.json"},
      {"no endpoints yet", R"({"endpoints":[],"pubkey":"a2V5"})", ""},
      {"http endpoint", R"({"endpoints":["http://velmora.app/downloads/latest.json"],"pubkey":"a2V5"})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"relative endpoint", R"({"endpoints":["downloads/latest.json"],"pubkey":"a2V5"})",
       "relative URL without a base: \"downloads/latest.json\""},
      {"no pubkey", R"({"endpoints":[]})", "The updater configuration needs `pubkey` as a text."},
      {"endpoints not a list", R"({"endpoints":"https://x","pubkey":"k"})",
       "The updater configuration needs `endpoints` as a list of addresses."},
      {"other install mode", R"({"endpoints":[],"pubkey":"k","windows":{"installMode":"quiet"}})",
       "The updater install mode \"quiet\" is not supported; use \"passive\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = read_updater_config(json::parse(c.entry), "1.0.0", "Velmora");
    // Guards against indexing an empty list, which is a valid outcome here.
    std::string got = config ? (config->endpoints.empty() ? "" : config->endpoints[0]) : config.error();
    EXPECT_EQ(got, c.result);
  }
  // The running version must have all three numbers; "1.0" ends where the patch number should
  // begin.
  EXPECT_EQ(read_updater_config(json::parse(R"({"endpoints":[],"pubkey":"k"})"), "1.0", "Velmora").error(),
            "unexpected end of input while parsing patch version number");
  // An empty endpoint list passes the reading of the configuration, so checking and installing
  // must each refuse it themselves.
  auto empty = testing::test_config({}, "k", "");
  EXPECT_EQ(update_check(empty).error(), "Updater does not have any endpoints set.");
  EXPECT_EQ(update_install(empty).text, "Updater does not have any endpoints set.");
}

}  // namespace
}  // namespace velmora
