// Pins the catalogue of error codes: each entry's code and HTTP status.
#include <gtest/gtest.h>

#include "api/api_error.h"

namespace velmora::backend {
namespace {

// One table pairs each listed error with its code and HTTP status, and a single loop compares them
// with what code() and status() return. A new error is checked only once it has a row here.
struct Case {
  ApiError error;
  std::string_view code;
  int status;
};

TEST(ApiErrorTest, EveryEntryHasItsCodeAndStatus) {
  // Several errors may share a status but not a code: 503 stands for ServiceUnavailable,
  // TooManyConnections, ServerBusy and ServiceBusy, so only the code tells them apart.
  const Case cases[] = {
      {ApiError::BadJson, "bad_json", 400},
      {ApiError::BadBody, "bad_body", 400},
      {ApiError::TooDeep, "too_deep", 422},
      {ApiError::Validation, "validation_failed", 422},
      {ApiError::Unauthenticated, "unauthenticated", 401},
      {ApiError::InvalidCredentials, "invalid_credentials", 422},
      {ApiError::EmailUnverified, "email_unverified", 403},
      {ApiError::AccountBlocked, "account_blocked", 403},
      {ApiError::Forbidden, "forbidden", 403},
      {ApiError::NotFound, "not_found", 404},
      {ApiError::VersionConflict, "version_conflict", 409},
      {ApiError::UnreadableFile, "unreadable_file", 422},
      {ApiError::UnknownAction, "unknown_action", 404},
      {ApiError::InvalidLink, "invalid_link", 422},
      {ApiError::LinkExpired, "link_expired", 422},
      {ApiError::CaptchaRequired, "captcha_required", 428},
      {ApiError::TooManyRequests, "too_many_requests", 429},
      {ApiError::PayloadTooLarge, "payload_too_large", 413},
      {ApiError::ServiceUnavailable, "service_unavailable", 503},
      {ApiError::Internal, "server_error", 500},
      {ApiError::BadRequest, "bad_request", 400},
      {ApiError::UnclearLength, "unclear_length", 400},
      {ApiError::UnsupportedCoding, "unsupported_coding", 501},
      {ApiError::TargetTooLong, "target_too_long", 414},
      {ApiError::HeadersTooLarge, "headers_too_large", 431},
      {ApiError::RequestTimeout, "request_timeout", 408},
      {ApiError::TooManyConnections, "too_many_connections", 503},
      {ApiError::ServerBusy, "server_busy", 503},
      {ApiError::ServiceBusy, "service_busy", 503},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since every row runs through the same assertions.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(code(c.error), c.code);
    EXPECT_EQ(status(c.error), c.status);
    // The wording is left free. It only has to exist, so a default message can be reworded without
    // touching this test.
    EXPECT_FALSE(default_message(c.error).empty());
  }
}

}  // namespace
}  // namespace velmora::backend
