// The authorisation record's defaults against the one default record both programs keep,
// common/fixtures/auth-defaults.json, which the client's defaultAuth is pinned to as well.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "formats/records.h"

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

}  // namespace
}  // namespace velmora::backend::formats
