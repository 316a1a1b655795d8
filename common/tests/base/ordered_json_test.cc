// The linear reader in sent order against the library's own ordered parse, on the same texts:
// the same value (or both refused), the same callback events at the same depths, the same
// exception with the same text.
#include "base/ordered_json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using nlohmann::ordered_json;
using Events = std::vector<std::pair<int, ordered_json::parse_event_t>>;

// One object of `keys` members, its first and last keys repeated at the end.
std::string many_keys(int keys) {
  // Each member in the loop ends with a comma, so the closing text can follow directly. With 3
  // keys the names run k0, k1, k2, k0, k2. At least one key is needed, or the last name would be
  // "k-1".
  std::string out = "{";
  for (int i = 0; i < keys; ++i) out += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
  return out + "\"k0\":{\"again\":true},\"k" + std::to_string(keys - 1) + "\":null}";
}

// Both comparison tests walk this one table, so a text added here is checked for the plain and the
// watched read alike. The first string is only the trace name; the second is the JSON, built once
// and returned by reference.
const std::vector<std::pair<std::string, std::string>>& texts() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"order", R"({"b":1,"a":2,"c":{"z":1,"y":2}})"},
      {"repeated keys", R"({"a":1,"b":2,"a":3,"":4,"":{"x":[1,{"k":2,"k":3}]}})"},
      {"repeated keys past the small size", many_keys(40)},
      {"nested arrays", R"([[],[{}],[1,[2,[3,{"a":[]}]]]])"},
      {"numbers", R"([-5,18446744073709551615,18446744073709551616,-9223372036854775808,1.5e300,-0.0,1E2,1.0,0])"},
      {"scalars at the top", "  \"x\"  "},
      {"null at the top", "null"},
      {"escapes", R"({"\u00e9\ud83d\ude00\n":"\t"})"},
      {"empty text", ""},
      {"only spaces", "   "},
      {"a trailing comma", R"({"a":1,})"},
      {"a number past the largest double", R"({"a":[1e400]})"},
      {"text after the value", R"({} x)"},
      {"a second value", R"({}{})"},
      {"a control character", "[\"\x01\"]"},
      {"a lone surrogate", R"(["\ud83d"])"},
      {"cut short", R"({"a":[1,)"},
      {"a nul byte inside", std::string("{\"a\":1}\0", 8)},
  };
  return table;
}

TEST(OrderedJsonTest, ReadsWhatTheLibraryReads) {
  for (const auto& [name, text] : texts()) {
    SCOPED_TRACE(name);
    // With exceptions turned off, the library returns a discarded value for a bad text, which the
    // test can compare as a plain flag.
    const ordered_json want = ordered_json::parse(text, nullptr, false);
    const ordered_json got = parse_ordered_json(text);
    ASSERT_EQ(got.is_discarded(), want.is_discarded());
    if (!want.is_discarded()) {
      // The dump catches what value equality lets through: the library holds 1 and 1.0 equal, yet
      // prints them differently. It also shows the order of the members.
      EXPECT_EQ(got.dump(), want.dump());
      EXPECT_EQ(got, want);
    }
  }
}

TEST(OrderedJsonTest, AWatchedReadSeesTheLibrarysEventsAndThrowsItsRefusals) {
  for (const auto& [name, text] : texts()) {
    SCOPED_TRACE(name);
    Events want_events;
    std::string want_error;
    ordered_json want;
    try {
      want = ordered_json::parse(text, [&](int depth, ordered_json::parse_event_t event, ordered_json&) {
        want_events.emplace_back(depth, event);
        // Returning true keeps the value just read. False would make the library drop it, and the
        // results could no longer be compared.
        return true;
      });
    } catch (const ordered_json::exception& e) {
      want_error = e.what();
    }
    Events got_events;
    std::string got_error;
    ordered_json got;
    try {
      got = parse_ordered_json_watched(
          text, [&](int depth, ordered_json::parse_event_t event) { got_events.emplace_back(depth, event); });
    } catch (const ordered_json::exception& e) {
      got_error = e.what();
    }
    EXPECT_EQ(got_events, want_events);
    EXPECT_EQ(got_error, want_error);
    // When a text is refused, the throw comes before the assignment, so both values are still null
    // and their dumps agree.
    EXPECT_EQ(got.dump(), want.dump());
  }
}

TEST(OrderedJsonTest, AWatcherThatThrowsStopsTheRead) {
  // The type is unrelated to the library's exceptions, so the test passes only if the watcher's
  // own throw comes through unchanged.
  struct Stop {};
  int seen = 0;
  EXPECT_THROW(parse_ordered_json_watched("[1,2,3,4]",
                                          [&](int, ordered_json::parse_event_t) {
                                            // The third event is the value 2, after the array's
                                            // start and the value 1. The count staying at 3 proves
                                            // that no later element was reported.
                                            if (++seen == 3) throw Stop{};
                                          }),
               Stop);
  EXPECT_EQ(seen, 3);
}

TEST(OrderedJsonTest, AMemberIndexFindsAndSetsAsTheLibrarysOwnLookups) {
  ordered_json want = ordered_json::parse(R"({"b":1,"a":{"x":1}})");
  ordered_json got = want;
  // The writes cover a key already there, a new key, a null and an empty key. "c" comes twice, so
  // the index must also find a member that it added itself; the second write replaces the value
  // and the order stays b, a, c, "".
  const std::vector<std::pair<std::string, ordered_json>> writes = {
      {"a", 2}, {"c", 3}, {"b", nullptr}, {"", {{"y", 1}}}, {"c", "again"}};
  // The index works on `got` itself, so its writes show up in the dump below; `want` is a separate
  // deep copy.
  MemberIndex index(got);
  for (const auto& [key, value] : writes) want[key] = value;
  for (const auto& [key, value] : writes) index.set(key, value);
  EXPECT_EQ(got.dump(), want.dump());
  ASSERT_NE(index.find("c"), nullptr);
  EXPECT_EQ(*index.find("c"), "again");
  EXPECT_EQ(index.find("d"), nullptr);
}

}  // namespace
}  // namespace velmora
