/*
 * Builds failures and turns a finished outcome into the status and JSON body to send. A success's
 * data either sits in the body or stays beside it as ready text; in the second case text() and
 * around_data() put it in front of the other keys without parsing it.
 */
#include "api/action.h"

namespace velmora::backend {

Failure fail(ApiError error, std::string message) {
  Failure failure;
  failure.error = error;
  failure.message = std::move(message);
  return failure;
}

Failure field_failure(const std::string& field, const std::string& message) {
  Failure failure = fail(ApiError::Validation, message);
  failure.errors = nlohmann::json::object({{field, nlohmann::json::array({message})}});
  return failure;
}

std::string ActionAnswer::text() const {
  if (!data_text) return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto [head, tail] = around_data();
  std::string out;
  out.reserve(head.size() + data_text->size() + tail.size());
  out += head;
  out += *data_text;
  out += tail;
  return out;
}

std::pair<std::string, std::string> ActionAnswer::around_data() const {
  std::string rest = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A body without keys dumps as {}, two characters, so only the closing brace follows the data.
  if (rest.size() <= 2) return {"{\"data\":", "}"};
  // The opening brace becomes a comma, so {"message":"Saved"} turns into ,"message":"Saved"} and
  // continues the object begun in the head. This needs body to be an object.
  rest[0] = ',';
  return {"{\"data\":", std::move(rest)};
}

ActionAnswer answer(Outcome outcome) {
  if (auto* success = std::get_if<Success>(&outcome)) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // With ready text the key is left out here, otherwise the reply would hold data twice.
    if (!success->data_text) body["data"] = std::move(success->data);
    if (!success->message.empty()) body["message"] = success->message;
    if (success->status) body["status"] = *success->status;
    return {200, std::move(body), std::move(success->data_text)};
  }
  const auto* failed = std::get_if<Failure>(&outcome);
  // Only the router may see an Awaiting; reaching here with one is a fault of the server.
  const Failure internal = fail(ApiError::Internal);
  const auto& failure = failed ? *failed : internal;
  nlohmann::ordered_json body = {
      {"message", failure.message.empty() ? std::string(default_message(failure.error)) : failure.message},
      {"code", code(failure.error)},
  };
  // Optional keys are added only when set, so a plain failure holds just message and code.
  if (!failure.errors.is_null()) body["errors"] = failure.errors;
  if (failure.captcha_required) body["captcha_required"] = true;
  if (!failure.data.is_null()) body["data"] = failure.data;
  return {status(failure.error), body, nullptr, failure.retry_after};
}

}  // namespace velmora::backend
