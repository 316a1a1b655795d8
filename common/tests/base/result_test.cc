// Result: a value or its error, with the user's text for the default error and any type
// for another; Result<void> for steps that give nothing back.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "base/result.h"

namespace velmora {
namespace {

// Drives Result through small functions that return either a value or an error, then checks the
// test for success, the access to the value and the error that comes back. The helpers cover the
// default error, an error type with its own fields, and an error that is converted on its way to
// the next layer. Each test asserts which side is held before it reads that side.
struct Refusal {
  int code = 0;
  std::string reason;
};

// A lower layer's error that the layer above keeps only the sentence of.
struct Shortfall {
  std::string sentence;
  // Being implicit, this conversion lets length and fits write `return bar.error();` although
  // their own results carry Error, not Shortfall.
  operator Error() const { return {sentence}; }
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

// n must not be negative: the cast to std::size_t would turn -1 into an enormous length.
Result<std::string, Shortfall> measured(int n) {
  if (n > 10) return Shortfall{"Past ten."};
  return std::string(static_cast<std::size_t>(n), '#');
}

Result<std::size_t> length(int n) {
  auto bar = measured(n);
  // The failed result cannot be returned as it is, since its value and error types differ; only
  // the error is passed on, converted to Error.
  if (!bar) return bar.error();
  return bar->size();
}

Result<void> fits(int n) {
  auto bar = measured(n);
  if (!bar) return bar.error();
  return {};
}

TEST(Result, AnErrorThatConvertsPassesUpAsTheNextLayersError) {
  EXPECT_EQ(*length(3), 3u);
  auto too_long = length(11);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "Past ten.");
  auto misfit = fits(12);
  ASSERT_FALSE(misfit);
  EXPECT_EQ(misfit.error(), "Past ten.");
}

TEST(Result, MovesAValueThatCannotBeCopied) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(5);
  ASSERT_TRUE(made);
  // The move is required: a unique_ptr cannot be copied, so value() must hand it out of a result
  // that is giving it up.
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 5);
}

}  // namespace
}  // namespace velmora
