/*
 * Maps each ApiError to its wire code, HTTP status and fallback sentence through one switch. The
 * three public functions each look up the whole row and return one part of it, so the parts of an
 * error stay together in a single place.
 */
#include "api/api_error.h"

namespace velmora::backend {

namespace {

struct Entry {
  // Both views point at string literals, which live as long as the program, so code() and
  // default_message() can return them after the Entry itself is gone.
  std::string_view code;
  int status;
  std::string_view message;
};

// The switch has no default label, which lets a compiler that checks enum switches warn when a new
// enumerator has no row.
Entry entry(ApiError error) {
  switch (error) {
    case ApiError::BadJson:
      return {"bad_json", 400, "The request body is not valid JSON."};
    case ApiError::BadBody:
      return {"bad_body", 400, "The request body must be a JSON object."};
    // parse_body_as() sends its own sentence with the limit in it; this one is for callers that
    // give none.
    case ApiError::TooDeep:
      return {"too_deep", 422, "The request body is nested too deeply."};
    case ApiError::Validation:
      return {"validation_failed", 422, "Some fields are not valid."};
    case ApiError::Unauthenticated:
      return {"unauthenticated", 401, "Please sign in to continue."};
    // Answered with 422, which leaves 401 to Unauthenticated alone: a client can read 401 as
    // having no valid session, not as a mistyped password.
    case ApiError::InvalidCredentials:
      return {"invalid_credentials", 422, "These credentials do not match our records."};
    case ApiError::EmailUnverified:
      return {"email_unverified", 403, "Please verify your email address before signing in."};
    case ApiError::AccountBlocked:
      return {"account_blocked", 403, "This account has been blocked. Contact support if you think this is a mistake."};
    case ApiError::Forbidden:
      return {"forbidden", 403, "Your role in this workspace does not allow this."};
    // One sentence covers both absent and inaccessible records, so the reply does not tell which
    // it was.
    case ApiError::NotFound:
      return {"not_found", 404, "That was not found, or you do not have access to it."};
    case ApiError::VersionConflict:
      return {"version_conflict", 409, "Someone else saved a newer version of this after you loaded it."};
    case ApiError::UnreadableFile:
      return {"unreadable_file", 422, "This file could not be imported."};
    case ApiError::UnknownAction:
      return {"unknown_action", 404, "There is no such action."};
    case ApiError::InvalidLink:
      return {"invalid_link", 422, "This link is not valid."};
    case ApiError::LinkExpired:
      return {"link_expired", 422, "This link has expired. Request a new one."};
    case ApiError::CaptchaRequired:
      return {"captcha_required", 428, "Please complete the human check first."};
    case ApiError::TooManyRequests:
      return {"too_many_requests", 429, "Too many attempts. Please wait a minute and try again."};
    case ApiError::PayloadTooLarge:
      return {"payload_too_large", 413, "The request body is too large."};
    // Shares 503 with TooManyConnections, ServerBusy and ServiceBusy; only the code tells these
    // four apart.
    case ApiError::ServiceUnavailable:
      return {"service_unavailable", 503, "The service is unavailable right now. Please try again soon."};
    case ApiError::Internal:
      return {"server_error", 500, "Something went wrong on the server. Please try again."};
    case ApiError::BadRequest:
      return {"bad_request", 400, "The request is not well-formed HTTP."};
    // Two statements of the length could disagree on where the body ends, and so on where the next
    // request on the connection starts.
    case ApiError::UnclearLength:
      return {"unclear_length", 400,
              "The request's body length is unclear: send one Content-Length or a chunked body, not both."};
    case ApiError::UnsupportedCoding:
      return {"unsupported_coding", 501, "Only the chunked transfer coding is supported."};
    case ApiError::TargetTooLong:
      return {"target_too_long", 414, "The request's address is too long."};
    case ApiError::HeadersTooLarge:
      return {"headers_too_large", 431, "The request's headers are too large."};
    case ApiError::RequestTimeout:
      return {"request_timeout", 408, "The request took too long to arrive."};
    case ApiError::TooManyConnections:
      return {"too_many_connections", 503,
              "Too many connections are open from your address. Close some and try again."};
    case ApiError::ServerBusy:
      return {"server_busy", 503, "The server has too many connections open. Please try again soon."};
    case ApiError::ServiceBusy:
      return {"service_busy", 503, "The service is busy right now. Please try again in a few seconds."};
  }
  // Reached only by a value that matches no enumerator, such as a cast integer. It answers as
  // Internal does; without it the function would run off its end, which is undefined behaviour.
  return {"server_error", 500, "Something went wrong on the server. Please try again."};
}

}  // namespace

std::string_view code(ApiError error) { return entry(error).code; }
int status(ApiError error) { return entry(error).status; }
std::string_view default_message(ApiError error) { return entry(error).message; }

}  // namespace velmora::backend
