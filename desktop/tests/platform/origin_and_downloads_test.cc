// Which addresses the window may show, and the names downloads are saved under.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/app_origin.h"
#include "platform/download_names.h"

namespace velmora::platform {
namespace {

// Tables of inputs drive the functions for navigation, outside links, script policy and download
// names, and each answer is compared with the exact one wanted. is_app_url and may_navigate get
// the same address, so a row shows where the two part. The address and name-cleaning tests only
// pass strings in. The last test works on a real folder, where each file written changes the
// answer of the next call.
TEST(AppOrigin, NavigationStaysOnTheAppsOrigin) {
  struct Case {
    const char* name;
    const char* uri;
    bool app;
    bool navigate;
  };
  const Case cases[] = {
      {"entry page", "velmora://localhost/index.html", true, true},
      {"client route", "velmora://localhost/w/3?tab=docs#x", true, true},
      {"origin only", "velmora://localhost", true, true},
      {"query on the origin", "velmora://localhost?x", true, true},
      {"look-alike host", "velmora://localhost.evil/index.html", false, false},
      {"other port", "velmora://localhost:8080/", false, false},
      {"other host", "velmora://other/index.html", false, false},
      {"web page", "https://velmora.app/", false, false},
      {"loopback page", "http://127.0.0.1:8000/", false, false},
      {"file", "file:///etc/passwd", false, false},
      {"blank frame", "about:blank", false, true},
      {"srcdoc frame", "about:srcdoc", false, true},
      {"own object URL", "blob:velmora://localhost/6f1c", false, true},
      {"foreign object URL", "blob:https://evil.example/6f1c", false, false},
      {"data URL", "data:text/html,hi", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_app_url(c.uri), c.app);
    EXPECT_EQ(may_navigate(c.uri), c.navigate);
  }
  EXPECT_EQ(app_url("index.html"), "velmora://localhost/index.html");
  EXPECT_EQ(app_url("/index.html"), "velmora://localhost/index.html");
}

TEST(AppOrigin, OnlyWebAndMailLinksOpenOutside) {
  struct Case {
    const char* uri;
    bool outside;
  };
  const Case cases[] = {
      {"https://docs.example.com/p/abc", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:ada@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"velmora://localhost/index.html", false},
      {"ftp://example.com", false},
      {"https://", false},
      {"smb://host/share", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(opens_outside(c.uri), c.outside);
  }
}

TEST(AppOrigin, OnlyTheScriptSandboxGetsAPolicy) {
  EXPECT_EQ(content_security_policy_for("/script-sandbox.js"),
            std::optional<std::string_view>("default-src 'none'; script-src 'unsafe-eval'"));
  // The key must match in full: neither a longer suffix nor the same file name in a subfolder gets
  // the policy.
  for (const char* key : {"/index.html", "/main-TYESSUVU.js", "/styles-ZEIVETLW.css", "/script-sandbox.js.map",
                          "/nested/script-sandbox.js"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(content_security_policy_for(key), std::nullopt);
  }
}

TEST(DownloadNames, NamesCannotLeaveTheDownloadFolder) {
  struct Case {
    const char* name;
    std::string suggested;
    std::string want;
  };
  // Both slash kinds separate folders, and only the last part stays. Leading dots go, so ".."
  // leaves nothing and falls back to "download". The control character row joins two strings
  // because "\x01d" would be read as one hex escape.
  const Case cases[] = {
      {"plain", "Pets.postman_collection.json", "Pets.postman_collection.json"},
      {"path parts dropped", "../../etc/passwd", "passwd"},
      {"windows path parts dropped", "..\\..\\boot.ini", "boot.ini"},
      {"hidden file", ".bashrc", "bashrc"},
      {"dots only", "..", "download"},
      {"empty", "", "download"},
      {"trailing dots and spaces", "report. . ", "report"},
      {"refused characters", "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"control characters", std::string("a\nb\tc\x01") + "d", "a_b_c_d"},
      {"spaces kept", "Pets run.json", "Pets run.json"},
      {"unicode kept", "caf\xc3\xa9.json", "caf\xc3\xa9.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_download_name(c.suggested), c.want);
  }
  // 199 ASCII bytes then a two-byte character: the cut may not split it.
  const std::string long_name = std::string(199, 'a') + "\xc3\xa9" + "tail";
  // The result fits a limit of 200 bytes: 199 plus the two-byte character makes 201, so that
  // character goes whole.
  EXPECT_EQ(sanitize_download_name(long_name), std::string(199, 'a'));
}

TEST(DownloadNames, ExistingFilesAreNeverOverwritten) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "velmora-downloads";
  // Files left by an earlier run would make the first expectation fail.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  EXPECT_EQ(unused_download_path(dir, "a.json"), dir / "a.json");
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // call looks for it.
  std::ofstream(dir / "a.json") << "1";
  EXPECT_EQ(unused_download_path(dir, "a.json"), dir / "a (1).json");
  std::ofstream(dir / "a (1).json") << "2";
  EXPECT_EQ(unused_download_path(dir, "a.json"), dir / "a (2).json");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::platform
