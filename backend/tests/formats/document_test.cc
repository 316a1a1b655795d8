// Documents of an import: JSON and YAML text, types of YAML scalars, anchors and merges,
// and the caps that refuse an alias bomb, deep nesting and over-large files before any
// reader walks them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/document.h"
#include "formats/yaml_document.h"

namespace velmora::backend::formats {
namespace {

// Feeds short texts to the document parsers and compares either the compact JSON dump or the exact
// refusal sentence. parse_yaml takes YAML directly, parse_document decides between JSON and YAML
// itself, and adopt_document takes a value that is already built. Most tests loop over a table of
// cases, with SCOPED_TRACE naming the case in a failure. An ASSERT inside such a loop leaves the
// whole test, so the cases after a failed one do not run.
TEST(DocumentTest, YamlScalarsTakeTheCoreSchemaTypes) {
  struct Case {
    std::string_view name, yaml, want_json;
  };
  const Case cases[] = {
      {"decimal", "a: 42", R"({"a":42})"},
      {"negative", "a: -7", R"({"a":-7})"},
      {"hex and octal", "a: 0x1F\nb: 0o17", R"({"a":31,"b":15})"},
      {"float", "a: 1.5\nb: 3.0\nc: 1e3", R"({"a":1.5,"b":3.0,"c":1000.0})"},
      {"booleans", "a: true\nb: False", R"({"a":true,"b":false})"},
      {"nulls", "a: ~\nb: null\nc:", R"({"a":null,"b":null,"c":null})"},
      {"quoted stays text", "a: '42'\nb: \"true\"", R"({"a":"42","b":"true"})"},
      {"block scalar stays text", "a: |\n  12\n", R"({"a":"12\n"})"},
      {"numbers JSON cannot hold stay text", "a: .inf\nb: 123456789012345678901",
       R"({"a":".inf","b":"123456789012345678901"})"},
      {"version-like text", "openapi: 3.0.3", R"({"openapi":"3.0.3"})"},
      {"keys are text", "200: ok\ntrue: yes", R"({"200":"ok","true":"yes"})"},
      {"flow style", "{a: [1, two], b: {c: d}}", R"({"a":[1,"two"],"b":{"c":"d"}})"},
      {"member order kept", "z: 1\na: 2\nm: 3", R"({"z":1,"a":2,"m":3})"},
      {"only the first document", "a: 1\n---\nb: 2", R"({"a":1})"},
      {"a repeated key keeps its first place and takes the last value", "a: 1\nb: 2\na: 3", R"({"a":3,"b":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_yaml(c.yaml);
    ASSERT_TRUE(doc.ok()) << doc.error();
    // The dump shows type and order as well as content: 42 and "42" differ, 1e3 must print as
    // 1000.0 because it stays a float, and members print in the order they are held.
    EXPECT_EQ(doc->dump(), c.want_json);
  }
}

TEST(DocumentTest, AnchorsAliasesAndMergeKeys) {
  auto doc = parse_yaml(
      "base: &b {x: 1, y: 2}\n"
      "copy: *b\n"
      "child:\n  <<: *b\n  y: 3\n"
      "both:\n  <<: [*b, {z: 9}]\n"
      "word: &w hello\n"
      "*w : aliased key\n");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ((*doc)["copy"].dump(), R"({"x":1,"y":2})");
  // The child's own y wins over the merged y: 2, and its own members come first even though the
  // merge key is written above them. Only x is taken from the base, and it lands at the end.
  EXPECT_EQ((*doc)["child"].dump(), R"({"y":3,"x":1})");
  EXPECT_EQ((*doc)["both"].dump(), R"({"x":1,"y":2,"z":9})");
  EXPECT_EQ((*doc)["hello"], "aliased key");
}

TEST(DocumentTest, LargeMapsKeepOrderRepeatsAndMerges) {
  // A large map is looked up by hash while it is read; what it holds must not change.
  std::string yaml = "base: &b {k5: merged, extra: merged}\nbig:\n";
  std::string want = R"({"k0":0)";
  for (int i = 0; i < 40; ++i) yaml += "  k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  for (int i = 1; i < 40; ++i) want += ",\"k" + std::to_string(i) + "\":" + (i == 30 ? "\"again\"" : std::to_string(i));
  // Both lines follow forty keys, so the map is already large when they are looked up. The
  // repeated k30 must change its value in place, k5 must keep its own 5 against the merged one,
  // and only extra is new, so it goes last.
  yaml += "  k30: again\n  <<: *b\n";
  want += R"(,"extra":"merged"})";
  auto doc = parse_yaml(yaml);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ((*doc)["big"].dump(), want);
}

// Each level is a list of aliases to the level below, so the values multiply while the text stays
// short. With 9 levels of 10 the text has only 90 aliases, far below the alias cap, so it is the
// count of values that has to refuse it.
std::string alias_bomb(int levels, int width) {
  std::string yaml = "a0: &a0 [\"lol\"]\n";
  for (int level = 1; level <= levels; ++level) {
    yaml += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < width; ++i) yaml += std::string(i ? ", " : "") + "*a" + std::to_string(level - 1);
    yaml += "]\n";
  }
  return yaml;
}

// Gives all the openings and then all the closings, so a depth of 2 with brackets is "[[]]": the
// depth is also the number of lists.
std::string nested(std::string_view open, std::string_view close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(DocumentTest, RefusalsComeWithTheirSentence) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view want_error;
  };
  std::string many_aliases = "a: &a 1\nlist:\n";
  // One alias more than the cap allows. Each stands for a single number, so the expanded file
  // stays far below a million values and only the alias count can refuse it.
  for (int i = 0; i < 10'001; ++i) many_aliases += "  - *a\n";
  // Positions in the JSON sentence count from one: in the bad JSON case the brace that closes too
  // early is character 12. The too large text is nothing but blanks, so the size has to be checked
  // before emptiness, or the answer would be that the file is empty.
  const Case cases[] = {
      // Nine levels of ten aliases stand for a billion values; the count stops it at once.
      {"alias bomb", alias_bomb(9, 10), "The file holds more than 1,000,000 values; an import is limited to that."},
      {"too many aliases", many_aliases,
       "The file's YAML uses more than 10,000 aliases; an import is limited to that."},
      {"alias inside its own node", "a: &a [1, *a]",
       "The file's YAML has an alias to a node that contains the alias itself."},
      {"map as key", "? {a: 1}\n: x", "The file's YAML uses a list or a map as a key, which JSON cannot hold."},
      {"deep YAML", nested("[", "]", 200),
       "The file is nested more than 128 levels deep; an import is limited to that."},
      {"deep JSON", "{\"a\":" + nested("[", "]", 200) + "}",
       "The file is nested more than 128 levels deep; an import is limited to that."},
      {"bad YAML", "a: [1, 2\nb: 3", "The file is not valid YAML: end of sequence flow not found (line 2, column 2)."},
      {"bad JSON", "{\"a\": [1, 2}", "The file is not valid JSON: it breaks off or goes wrong at character 12."},
      {"empty", "  \n", "The file is empty."},
      {"too large", std::string(25 * 1024 * 1024 + 1, ' '),
       "The file is larger than 25 MB; an import is limited to that."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_document(c.text);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), c.want_error);
  }
}

// JSON numbers the document cannot hold make the text as invalid as a syntax error does;
// YAML keeps such numbers as text, and numbers that lose only precision or vanish below the
// smallest double are read as the nearest one.
TEST(DocumentTest, NumbersPastADouble) {
  // A case sets one of the two wanted texts, and an empty want_error marks a text that must be
  // read. The error holds only the position and the full stop, which are added to the shared start
  // of the sentence.
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view want_json;   // or
    std::string_view want_error;  // when the text is refused
  };
  const std::string not_json = "The file is not valid JSON: it breaks off or goes wrong at character ";
  // The position is that of the number's last character: in [1, -1e400] the final 0 is character
  // 10. Text in JSON form must be refused rather than tried again as YAML, which would keep the
  // number as text. The last case is YAML despite its brace, because its key has no quotes.
  const Case cases[] = {
      {"past the largest double", R"({"":9e693})", "", "9."},
      {"a version past it", R"({"openapi":"3.0.3","info":{"title":"T","version":1e400},"paths":{}})", "", "54."},
      {"past the most negative double", "[1, -1e400]", "", "10."},
      {"an exponent of many digits", "[1e99999999999999999999]", "", "23."},
      {"below the smallest double", "[1e-400]", "[0.0]", ""},
      {"an integer past 64 bits", "[123456789012345678901234567890]", "[1.2345678901234568e+29]", ""},
      {"YAML keeps it as text", "version: 1e400", R"({"version":"1e400"})", ""},
      {"flow YAML keeps it as text", "{a: -9e693}", R"({"a":"-9e693"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_document(c.text);
    if (c.want_error.empty()) {
      ASSERT_TRUE(doc.ok()) << doc.error();
      EXPECT_EQ(doc->dump(), c.want_json);
    } else {
      ASSERT_FALSE(doc.ok()) << doc->dump();
      EXPECT_EQ(doc.error(), not_json + std::string(c.want_error));
    }
  }
}

TEST(DocumentTest, JsonWithinTheCapsIsReadAsJson) {
  // The first three bytes are the UTF-8 byte order mark. It and the blanks after it have to be
  // passed over before the text is recognised as JSON.
  auto doc = parse_document("\xEF\xBB\xBF  {\"a\": [1, 2.5, \"x\", null]}");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->dump(), R"({"a":[1,2.5,"x",null]})");
  // Exactly at the caps: 128 levels, and a million values.
  EXPECT_TRUE(parse_document(nested("[", "]", 128)).ok());
  // The list counts as a value too: 999,999 zeros and the list itself make exactly 1,000,000. The
  // refusal below drops the closing bracket and adds two more zeros, which makes 1,000,002.
  std::string million = "[0";
  for (int i = 1; i < 999'999; ++i) million += ",0";
  million += "]";
  EXPECT_TRUE(parse_document(million).ok());
  EXPECT_EQ(parse_document(million.substr(0, million.size() - 1) + ",0,0]").error(),
            "The file holds more than 1,000,000 values; an import is limited to that.");
}

TEST(DocumentTest, AdoptedDataIsHeldToTheSameCaps) {
  Value deep = Value::array();
  // Each round wraps the value in one more list, giving 201 levels. Data built this way never
  // passed the checks on text, so adopt_document has to apply the caps itself.
  for (int i = 0; i < 200; ++i) deep = Value::array({deep});
  EXPECT_EQ(adopt_document(deep).error(),
            "The file is nested more than 128 levels deep; an import is limited to that.");
  EXPECT_TRUE(adopt_document(Value{{"a", {1, 2}}}).ok());
}

TEST(DocumentTest, InvalidUtf8IsRepaired) {
  // The byte E9 opens a three-byte sequence in UTF-8, but the closing quote follows it. The lone
  // byte must become U+FFFD, the bytes EF BF BD, without swallowing that quote.
  auto doc = parse_yaml("a: \"caf\xE9\"");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ((*doc)["a"], "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmora::backend::formats
