/*
 * Follows an update manifest from parsed JSON to the download chosen for a platform, and the check
 * result back to JSON text. read_update_manifest validates the whole document first;
 * select_platform_download then works on its result, with the keys that platform_keys puts in
 * order of preference. Filling in endpoint addresses and writing the check result are tested
 * separately. Error messages and written JSON are compared character by character, so a change of
 * wording or field order fails here. No server is involved.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/updater.h"

namespace velmora {
namespace {

using json = nlohmann::json;

// Each row must be valid JSON, because json::parse throws on bad syntax before the reader is
// reached. The faults tested are in the structure and the values.
TEST(Manifest, RefusesFaultyManifestsWithExactTexts) {
  struct Case {
    std::string_view name, manifest, error;
  };
  // Some rows have more than one fault and so fix which is reported.
  // `{"version":"1.0.1","notes":true}` has no url either, yet the wrong type of `notes` is named.
  // Checks also reach parts that this platform would not use: a missing signature in the Windows
  // entry refuses the manifest even though the Linux entry is complete.
  const Case cases[] = {
      {"not an object", R"("1.0.1")", "invalid type: string \"1.0.1\", expected a release manifest object"},
      {"array", R"([])", "invalid type: sequence, expected a release manifest object"},
      {"version as a number", R"({"version":1.1})", "invalid type: floating point `1.1`, expected a string"},
      {"version null", R"({"version":null})", "invalid type: null, expected a string"},
      {"version with two parts", R"({"version":"1.0"})", "unexpected end of input while parsing patch version number"},
      {"upper-case V", R"({"version":"V1.0.1"})", "unexpected character 'V' while parsing major version number"},
      {"trailing space", R"({"version":"1.0.1 "})", "unexpected character ' ' after patch version number"},
      {"empty version", R"({"version":""})", "empty string, expected a semver version"},
      {"lone v", R"({"version":"v"})", "empty string, expected a semver version"},
      {"name and version", R"({"name":"1.0.1","version":"1.0.1"})", "duplicate field `version`"},
      {"no version", R"({"notes":"x"})", "missing field `version`"},
      {"notes not text", R"({"version":"1.0.1","notes":true})", "invalid type: boolean `true`, expected a string"},
      {"relative url", R"({"version":"1.0.1","url":"setup.exe","signature":"s"})",
       "relative URL without a base: \"setup.exe\""},
      {"relative url with a quote", R"({"version":"1.0.1","url":"a\"b\\c","signature":"s"})",
       "relative URL without a base: \"a\\\"b\\\\c\""},
      {"pub_date without time", R"({"version":"1.0.1","pub_date":"2025-03-01","url":"https://x/a","signature":"s"})",
       "invalid value for `pub_date`: premature end of input: the separator between date and time is missing"},
      {"pub_date out of range",
       R"({"version":"1.0.1","pub_date":"2025-02-30T12:00:00Z","url":"https://x/a","signature":"s"})",
       "invalid value for `pub_date`: the day is out of range"},
      {"single shape without url", R"({"version":"1.0.0"})", "the `url` field was not set on the updater response"},
      {"single shape without signature", R"({"version":"1.0.1","url":"https://x/a"})",
       "the `signature` field was not set on the updater response"},
      {"platforms not a map", R"({"version":"1.0.1","platforms":[]})", "invalid type: sequence, expected a map"},
      {"entry without url", R"({"version":"1.0.1","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "missing field `url`"},
      {"other platform without signature",
       R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"https://x/a","signature":"s"},"windows-x86_64":{"url":"https://x/b"}}})",
       "missing field `signature`"},
      {"entry url relative", R"({"version":"1.0.1","platforms":{"a":{"url":"setup.exe","signature":"s"}}})",
       "relative URL without a base: \"setup.exe\""},
      {"entry not an object", R"({"version":"1.0.1","platforms":{"a":5}})",
       "invalid type: integer `5`, expected a platform download object"},
      {"top-level url checked in per-platform shape", R"({"version":"1.0.1","url":"nowhere","platforms":{}})",
       "relative URL without a base: \"nowhere\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto manifest = read_update_manifest(json::parse(c.manifest));
    // Stops the test when a faulty manifest is accepted, since there would be no error to compare.
    ASSERT_FALSE(manifest.ok());
    EXPECT_EQ(manifest.error(), c.error);
  }
}

// A manifest either has one download at the top level or a map of downloads by platform. The rows
// here all use the first shape, and each must give its version and url through the same two calls
// that the second shape uses.
TEST(Manifest, ReadsBothShapes) {
  struct Case {
    std::string_view name, manifest, version, url;
  };
  // Leading `v` letters are dropped, even two of them, so `vv1.0.1` reads as 1.0.1. `name` stands
  // in for `version` when that is absent, and unknown fields such as `extra` are ignored. A null
  // `platforms` means the single shape, whereas an empty object, used among the faulty manifests
  // above, counts as the per-platform shape.
  const Case cases[] = {
      {"single shape", R"({"version":"v1.0.1","url":"https://example.com/a.exe","signature":"s","extra":1})", "1.0.1",
       "https://example.com/a.exe"},
      {"name as version", R"({"name":"vv1.0.1","url":"https://example.com/a.exe","signature":"s"})", "1.0.1",
       "https://example.com/a.exe"},
      {"platforms null is the single shape",
       R"({"version":"1.0.1","platforms":null,"url":"https://example.com/a.exe","signature":"s"})", "1.0.1",
       "https://example.com/a.exe"},
      {"nulls count as absent",
       R"({"version":"1.0.1","notes":null,"pub_date":null,"url":"https://x/a","signature":"s"})", "1.0.1",
       "https://x/a"},
      {"pub_date with offset and fraction",
       R"({"version":"1.0.1","pub_date":"2025-03-01T12:00:00.5+01:00","url":"https://x/a","signature":"s"})", "1.0.1",
       "https://x/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto manifest = read_update_manifest(json::parse(c.manifest));
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(print_version(manifest->version), c.version);
    // The manifests name no platform, so the keys passed here have no match to find: the single
    // shape gives its one download anyway.
    auto download = select_platform_download(*manifest, {"windows-x86_64-nsis", "windows-x86_64"});
    ASSERT_TRUE(download.ok());
    EXPECT_EQ(download->url, c.url);
    EXPECT_EQ(download->signature, "s");
  }
}

// The order of the keys decides, not the order in the manifest. The key with the installer kind
// comes first and the plain system and processor key is the fallback.
TEST(Manifest, PicksTheFirstPlatformKeyPresent) {
  const std::vector<std::string> keys = platform_keys({"windows", "x86_64", "nsis"});
  ASSERT_EQ(keys, (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  // An unknown installer kind adds no key of its own, which leaves only the short one.
  EXPECT_EQ(platform_keys({"linux", "x86_64", "unknown"}), std::vector<std::string>{"linux-x86_64"});

  struct Case {
    std::string_view name, platforms, url_or_error;
  };
  // In the first row the plain key is written first, but `windows-x86_64-nsis` is tried first and
  // wins. An `msi` entry is never taken for an `nsis` target; the error then lists the keys that
  // were tried, in order. Case counts too, so `Windows-x86_64` does not match.
  const Case cases[] = {
      {"both keys: the first wins",
       R"({"windows-x86_64":{"url":"https://x/plain","signature":"s"},"windows-x86_64-nsis":{"url":"https://x/nsis","signature":"s"}})",
       "https://x/nsis"},
      {"only the short key", R"({"windows-x86_64":{"url":"https://x/plain","signature":"s"}})", "https://x/plain"},
      {"another installer kind", R"({"windows-x86_64-msi":{"url":"https://x/msi","signature":"s"}})",
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"keys compare case and all", R"({"Windows-x86_64":{"url":"https://x/a","signature":"s"}})",
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row holds only the `platforms` value, so it is set into a complete manifest. The view is
    // turned into a std::string because `+` does not join a string and a view.
    auto manifest =
        read_update_manifest(json::parse(R"({"version":"1.0.1","platforms":)" + std::string(c.platforms) + "}"));
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    auto download = select_platform_download(*manifest, keys);
    // One column serves both outcomes: the url when a download was found, otherwise the error
    // text.
    EXPECT_EQ(download.ok() ? download->url : download.error(), c.url_or_error);
  }
}

// Placeholders are replaced wherever they occur, in the path or the query, and as often as they
// occur. An endpoint without any comes back unchanged.
TEST(Manifest, FillsEndpointPlaceholders) {
  const PlatformTarget windows{"windows", "x86_64", "nsis"};
  struct Case {
    std::string_view name, endpoint, version, filled;
  };
  // Braces may also arrive percent-encoded, so `%7B%7Btarget%7D%7D` is filled like `{{target}}`.
  // The plus sign of a version is written as `%2B`, because a bare plus in a query is often read
  // as a space: `1.0.0-rc.1+b.2` becomes `1.0.0-rc.1%2Bb.2`.
  const Case cases[] = {
      {"no placeholder", "https://velmora.app/downloads/latest.json", "1.0.0",
       "https://velmora.app/downloads/latest.json"},
      {"all plain", "https://u/{{target}}/{{arch}}/{{bundle_type}}?v={{current_version}}", "1.0.0",
       "https://u/windows/x86_64/nsis?v=1.0.0"},
      {"encoded braces", "https://u/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D", "1.0.0",
       "https://u/windows/1.0.0"},
      {"plus encoded", "https://u/?v={{current_version}}", "1.0.0-rc.1+b.2", "https://u/?v=1.0.0-rc.1%2Bb.2"},
      {"every occurrence", "https://u/{{arch}}/{{arch}}", "1.0.0", "https://u/x86_64/x86_64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The parsed version is used without a check, so each row needs a valid one.
    EXPECT_EQ(fill_endpoint_placeholders(c.endpoint, *parse_version(c.version), windows), c.filled);
  }
}

// Compares text instead of parsed JSON, because parsing would hide a change in field order. A
// plain nlohmann::json object would sort its keys and put `current` before `version`.
TEST(Manifest, WritesTheCheckResultInRecordOrder) {
  struct Case {
    std::string_view name;
    std::optional<UpdateInfo> info;
    std::string_view text;
  };
  const Case cases[] = {
      {"no update", std::nullopt, "null"},
      {"without notes", UpdateInfo{"1.0.1", "1.0.0", std::nullopt, false},
       R"({"version":"1.0.1","current":"1.0.0","notes":null,"mobile":false})"},
      {"empty notes stay a string", UpdateInfo{"1.0.1", "1.0.0", "", false},
       R"({"version":"1.0.1","current":"1.0.0","notes":"","mobile":false})"},
      {"escapes", UpdateInfo{"1.0.1", "1.0.0", "Say \"hi\"\\\n\t\b\f\r\x01\x1f\x7f und Grüße", false},
       "{\"version\":\"1.0.1\",\"current\":\"1.0.0\",\"notes\":\"Say \\\"hi\\\"\\\\\\n\\t\\b\\f\\r\\u0001\\u001f\x7f "
       "und "
       "Grüße\",\"mobile\":false}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_update_check_result(c.info), c.text);
  }
}

}  // namespace
}  // namespace velmora
