// Result: a value or its error, with the user's text for the default error and any type
// for another; Result<void> for steps that give nothing back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/result.h"

namespace velmora {
namespace {

struct Refusal {
  int code = 0;
  std::string reason;
};

Result<int> half(int n) {
  if (n % 2 != 0) return Error{"The number " + std::to_string(n) + " is odd."};
  return n / 2;
}

Result<void> even(int n) {
  if (n % 2 != 0) return Error{"The number is odd."};
  return {};
}

Result<std::string, Refusal> named(int n) {
  if (n < 0) return Refusal{422, "negative"};
  return std::to_string(n);
}

TEST(Result, HoldsTheValueOrTheUsersText) {
  auto good = half(8);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);

  auto bad = half(7);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "The number 7 is odd.");
}

TEST(Result, VoidIsSuccessOrTheReason) {
  EXPECT_TRUE(even(2).ok());
  auto odd = even(3);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "The number is odd.");
}

TEST(Result, CarriesAnErrorTypeOfItsOwn) {
  auto good = named(12);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->size(), 2u);

  auto bad = named(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, 422);
  EXPECT_EQ(bad.error().reason, "negative");

  Result<void, Refusal> refused = Refusal{403, "not yours"};
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().reason, "not yours");
}

TEST(Result, MovesAValueThatCannotBeCopied) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(5);
  ASSERT_TRUE(made);
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 5);
}

}  // namespace
}  // namespace velmora
