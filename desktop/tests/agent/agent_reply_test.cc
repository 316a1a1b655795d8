/*
 * Pins the exact text that the agent's JSON writer and header builders produce, by comparing their
 * output with literals, so that a change in member order, escaping or header order fails a test.
 */
#include "agent/agent_reply.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora::agent {
namespace {

using nlohmann::json;

// Members are inserted out of name order at each level, so the sorted result cannot come from
// insertion order.
TEST(AgentReply, WritesCompactJsonSortedByNameAtEveryDepth) {
  json value;
  value["status"] = 404;
  value["body"] = nullptr;
  value["nested"] = json{{"zeta", true}, {"alpha", json::array({json{{"value", "v"}, {"key", "k"}}})}};
  EXPECT_EQ(write_json_text(value),
            R"({"body":null,"nested":{"alpha":[{"key":"k","value":"v"}],"zeta":true},"status":404})");
}

TEST(AgentReply, EscapesStringsAsTheWireFormWants) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view want;
  };
  // NUL needs the counted constructor, as a plain literal would end at it and give an empty
  // string. The \xFF literal is split because a following b would be read as one more hex digit.
  const Case cases[] = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"named controls", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other control", "\x1f", R"("\u001f")"},
      {"NUL", std::string(1, '\0'), R"("\u0000")"},
      {"solidus unescaped", "a/b", R"("a/b")"},
      {"DEL unescaped", "\x7f", "\"\x7f\""},
      {"U+00E9 as UTF-8", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"invalid UTF-8 replaced",
       "a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_json_text(json(c.text)), c.want);
  }
}

TEST(AgentReply, BuildsTheCorsSetInOrder) {
  const std::vector<Header> headers = agent_cors_headers("http://localhost:4200");
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Access-Control-Allow-Origin", "http://localhost:4200"},
      {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "Content-Type, X-Velmora-Agent"},
      {"Access-Control-Allow-Private-Network", "true"},
      {"Access-Control-Max-Age", "600"},
      {"Vary", "Origin"},
  };
  // A fatal check, because the loop indexes `headers` by the size of `want`.
  ASSERT_EQ(headers.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(headers[i].name, want[i].first);
    EXPECT_EQ(headers[i].value, want[i].second);
  }
}

// Checks name and value apart: each call that must throw has one bad part and one good one.
TEST(AgentReply, MakeHeaderRefusesNonAscii) {
  EXPECT_EQ(make_header("A", "b").value, "b");
  try {
    make_header("A", "caf\xC3\xA9");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "valid header");
  }
  EXPECT_THROW(make_header("\x80", "b"), std::invalid_argument);
}

}  // namespace
}  // namespace velmora::agent
