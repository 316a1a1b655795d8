// The command line: defaults, both flag forms, and the exact refusals.
#include <gtest/gtest.h>

#include "core/settings.h"

namespace velmora::backend {
namespace {

// Feeds argument lists to parse_settings, with no program name in front, and checks the settings
// field by field or, on failure, the whole error sentence. The result holds either settings or an
// error, so ok() is asserted first and a wrong outcome ends the test before the absent half is
// read. The help test works from a list of flags written out by hand, so a new flag is covered
// there once it is added to that list.
TEST(SettingsTest, DefaultsMatchTheClientsLocalBuild) {
  auto settings = parse_settings({});
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->listen, "127.0.0.1");
  EXPECT_EQ(settings->port, 8000);
  EXPECT_EQ(settings->broadcast_port, 8080);
  EXPECT_EQ(settings->data_dir, "velmora-data");
  EXPECT_EQ(settings->allowed_origins,
            (std::vector<std::string>{"velmora://localhost", "http://localhost:4200", "http://127.0.0.1:4200"}));
  EXPECT_EQ(settings->client_url, "http://localhost:4200");
  EXPECT_EQ(settings->broadcast_key, "5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c");
  EXPECT_FALSE(settings->broadcast_secret_file.has_value());
  EXPECT_FALSE(settings->allow_loopback_targets);
  EXPECT_FALSE(settings->secrets_key_file.has_value());
  EXPECT_FALSE(settings->daily_send_limit.has_value());
}

// Mixes --flag=value, --flag value and a bare switch in one call, so the parser must know which
// flags consume the argument after them.
TEST(SettingsTest, ReadsBothFlagFormsAndRepeatedOrigins) {
  auto settings = parse_settings({"--port=0", "--broadcast-port", "9001", "--allowed-origin", "http://a.test:1",
                                  "--allowed-origin=velmora://localhost", "--client-url", "http://c.test/",
                                  "--broadcast-secret-file", "/run/s", "--allow-loopback-targets", "--data-dir",
                                  "/tmp/d", "--secrets-key-file", "/run/k", "--daily-send-limit=500"});
  ASSERT_TRUE(settings.ok()) << settings.error();
  // Port 0 is a legal value and is kept as given, unlike a daily limit of 0, which is refused.
  EXPECT_EQ(settings->port, 0);
  EXPECT_EQ(settings->broadcast_port, 9001);
  // Origins from the command line replace the three defaults instead of joining them, in the order
  // given.
  EXPECT_EQ(settings->allowed_origins, (std::vector<std::string>{"http://a.test:1", "velmora://localhost"}));
  // The client URL loses its trailing slash, whereas an origin written with one is refused.
  EXPECT_EQ(settings->client_url, "http://c.test");
  EXPECT_EQ(settings->broadcast_secret_file, "/run/s");
  EXPECT_TRUE(settings->allow_loopback_targets);
  EXPECT_EQ(settings->data_dir, "/tmp/d");
  EXPECT_EQ(settings->secrets_key_file, "/run/k");
  EXPECT_EQ(settings->daily_send_limit, 500);
}

TEST(SettingsTest, RefusalsSayWhatIsWrong) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string want;
  };
  // Each row has one mistake, so the sentence can be compared whole. The number rows sit at an
  // edge: 70000 is above 65535, 80a must not be read as 80, and 0 is just below the least limit of
  // 1.
  const Case cases[] = {
      {"port too big", {"--port", "70000"}, "--port needs a port number from 0 to 65535, not \"70000\"."},
      {"port not a number",
       {"--broadcast-port=80a"},
       "--broadcast-port needs a port number from 0 to 65535, not \"80a\"."},
      {"missing value", {"--listen"}, "--listen needs a value."},
      {"empty value", {"--data-dir="}, "--data-dir needs a value."},
      {"origin with a path",
       {"--allowed-origin", "http://localhost:4200/"},
       "--allowed-origin needs an origin such as http://localhost:4200, not \"http://localhost:4200/\"."},
      {"value on a switch", {"--allow-loopback-targets=yes"}, "--allow-loopback-targets takes no value."},
      {"limit of 0", {"--daily-send-limit", "0"}, "--daily-send-limit needs a whole number of at least 1, not \"0\"."},
      {"unknown flag", {"--verbose"}, "Unknown flag \"--verbose\"; see --help."},
      {"a secret in the process list",
       {"--broadcast-secret", "s3cret"},
       "--broadcast-secret is not accepted: the process list would show the secret. Use --broadcast-secret-file or "
       "VELMORA_BROADCAST_SECRET."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = parse_settings(c.args);
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error(), c.want);
  }
}

TEST(SettingsTest, HelpListsEveryFlag) {
  auto help = settings_help();
  for (const char* flag :
       {"--listen", "--port", "--broadcast-port", "--data-dir", "--allowed-origin", "--client-url", "--broadcast-key",
        "--broadcast-secret-file", "--secrets-key-file", "--daily-send-limit", "--allow-loopback-targets", "--help"}) {
    SCOPED_TRACE(flag);
    // The two spaces before and the one after tie the match to a flag's own entry; a mention after
    // a single space, or a longer flag that starts the same, does not count.
    EXPECT_NE(help.find(std::string("  ") + flag + " "), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::backend
