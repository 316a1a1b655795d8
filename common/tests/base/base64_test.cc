// Standard base64: the canonical form only, both ways.
#include "base/base64.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velmora {
namespace {

// Encodes and decodes short literals covering each padding length, then feeds the decoder texts
// that it must refuse.
TEST(Base64, CanonicalOnly) {
  EXPECT_EQ(base64::encode(""), "");
  EXPECT_EQ(base64::encode("f"), "Zg==");
  EXPECT_EQ(base64::encode("fo"), "Zm8=");
  EXPECT_EQ(base64::encode("foo"), "Zm9v");
  EXPECT_EQ(base64::encode("\xFF\xFE"), "//4=");
  EXPECT_EQ(base64::decode("").value(), "");
  EXPECT_EQ(base64::decode("Zm9vYg==").value(), "foob");
  EXPECT_EQ(base64::decode("//4=").value(), "\xFF\xFE");
  // "Zh==" and "Zm9=" have the right shape but leave nonzero unused bits: 'h' is 33 (100001),
  // where the last four bits must be zero, as in 'g' (100000).
  for (std::string_view bad :
       {"Zg", "Zg=", "Zm9vY", "Zm9v\n", "Zm 9v", "Zh==", "Zm9=", "=Zm9", "Zg==Zg==", "Zm-_", "Z===", "Zm9v===="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64::decode(bad).ok());
  }
}

}  // namespace
}  // namespace velmora
