// The one catalogue of the reasons a request fails: each knows its code, its HTTP
// status and the sentence shown when the handler gives none of its own. The HTTP
// layer's refusals (framing, deadlines, caps) are worded here too.
#pragma once

#include <string_view>

namespace velmora::backend {

enum class ApiError {
  BadJson,
  BadBody,
  TooDeep,
  Validation,
  Unauthenticated,
  InvalidCredentials,
  EmailUnverified,
  AccountBlocked,
  Forbidden,
  NotFound,
  VersionConflict,
  UnreadableFile,
  UnknownAction,
  InvalidLink,
  LinkExpired,
  CaptchaRequired,
  TooManyRequests,
  PayloadTooLarge,
  ServiceUnavailable,
  Internal,
  BadRequest,
  UnclearLength,
  UnsupportedCoding,
  TargetTooLong,
  HeadersTooLarge,
  RequestTimeout,
  TooManyConnections,
  ServerBusy,
  ServiceBusy,
};

// Machine-readable reason sent as `code`, e.g. "email_unverified".
std::string_view code(ApiError error);

// The HTTP status that goes with it, e.g. 403.
int status(ApiError error);

// The sentence sent as `message` when the handler has no more precise one.
std::string_view default_message(ApiError error);

}  // namespace velmora::backend
