// The authorisation record's defaults against the one default record both programs keep,
// common/fixtures/auth-defaults.json, which the client's defaultAuth is pinned to as well.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/records.h"
#include "support/ends_within.h"

namespace velmora::backend::formats {
namespace {

Value shared_defaults() {
  std::ifstream in(std::string(VELMORA_COMMON_FIXTURES_DIR) + "/auth-defaults.json");
  EXPECT_TRUE(in) << "common/fixtures/auth-defaults.json";
  return Value::parse(in, nullptr, false);
}

TEST(RecordsTest, DefaultAuthIsTheSharedDefaultRecordInItsOrder) {
  const Value shared = shared_defaults();
  ASSERT_TRUE(shared.is_object());
  // An ordered comparison: the members stay in the client's order too.
  EXPECT_EQ(default_auth(), shared);
  EXPECT_EQ(normalize_auth(Value::object()), shared);
}

TEST(RecordsTest, DefaultAuthTakesItsTypeAsGiven) {
  Value want = shared_defaults();
  want["type"] = "made-up";
  EXPECT_EQ(default_auth("made-up"), want);
}

TEST(RecordsTest, NormalizingARecordOfManyMembersTakesTimeInProportionToThem) {
  // A record as a client may send it: 100,000 members of its own beside the settings, and a
  // settings object of 100,000 fields. Each is kept, after the defaults, in the order sent.
  Value record = {{"type", "bearer"}, {"bearer", {{"token", "t"}}}};
  for (int i = 0; i < 100'000; ++i) {
    record.get_ref<Value::object_t&>().emplace_back("x" + std::to_string(i), i);
    record["bearer"].get_ref<Value::object_t&>().emplace_back("f" + std::to_string(i), i);
  }
  EXPECT_TRUE(testing::ends_within(std::chrono::seconds(5), [&] {
    const Value out = normalize_auth(record);
    const Value defaults = default_auth("bearer");
    const auto& members = out.get_ref<const Value::object_t&>();
    const auto& second = *std::next(members.begin());
    const auto& bearer = second.second.get_ref<const Value::object_t&>();
    if (members.size() != defaults.size() + 100'000 || second.first != "bearer" || members.back().first != "x99999" ||
        members.back().second != 99'999 || bearer.size() != 100'001 || bearer.front().second != "t" ||
        bearer.back().first != "f99999")
      _exit(1);
  })) << "normalizing took more than 5 s or kept the members wrongly";
}

}  // namespace
}  // namespace velmora::backend::formats
