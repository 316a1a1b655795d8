// What an action handler gets and gives back.
//
// A handler reads its fields from the request body, checks the caller's rights on
// every id it receives, and returns either a Success (sent as {data, message?}) or a
// Failure (sent as {message, code, errors?, captcha_required?, data?} with the status
// of its ApiError). Handlers run on the HTTP server's worker threads, one action each,
// in an action slot. A handler that must wait for something outside the slots (a
// call to another host, the password gate) returns an Awaiting instead: the slot is
// given back for the wait, and its `then` goes on in a slot again.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api/api_error.h"
#include "base/result.h"
#include "db/database.h"
#include "security/secret_box.h"
#include "store/users.h"

namespace velmora::backend {

struct Settings;
class Outbox;
class RateLimiter;
class ChangeFeed;
class ExchangePool;
class PasswordGate;

// Long-lived parts that actions use; owned by the server.
struct Services {
  const Settings& settings;
  Database& db;
  Outbox& outbox;
  RateLimiter& limiter;
  ChangeFeed& feed;
  std::string link_secret;  // signs e-mail verification links
  SecretBox secrets;        // seals secret variable values and current values at rest
  // "http://<host>:<port>" of the mock listener, set once it is bound and before any
  // action runs; mock URLs start with it.
  std::string mock_origin;
  ExchangePool& exchanges;  // calls to other hosts, off the action slots
  PasswordGate& passwords;  // password hashes and checks, off the action slots
};

// The signed-in user making the call (never a blocked one).
using Caller = store::UserRow;

// A file part of a multipart action call (a cloud send with files).
struct UploadedPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string bytes;
};

struct ActionContext {
  Services& services;
  Connection& db;
  const nlohmann::json& body;
  // The body as sent: parsed again in order where stored JSON keeps its key order.
  std::string_view raw_body;
  // The body with its keys in sent order, for an action whose entry is marked `ordered`;
  // else null.
  const nlohmann::ordered_json* ordered;
  std::optional<Caller> caller;  // always set for actions that need a session
  std::string session_token;     // the bearer token that named the caller
  std::string socket_id;         // X-Socket-ID: the caller's broadcast connection, or empty
  std::string client_ip;
  std::vector<UploadedPart> uploads;  // the file parts of a multipart call
  bool multipart = false;             // the call was a multipart form (its files may be none)

  const Caller& me() const { return *caller; }
};

// Replies keep the key order they are built in, so records stored as received go
// back out as they came.
struct Success {
  nlohmann::ordered_json data = nullptr;
  std::string message;         // empty: no `message` in the reply
  std::optional<bool> status;  // a `status` beside `data`, for the actions whose answer carries one
  // The data already written as JSON text (a cached record), sent in place of `data`.
  std::shared_ptr<const std::string> data_text;
};

struct Failure {
  ApiError error = ApiError::Internal;
  std::string message;              // empty: the catalogue's default sentence
  nlohmann::json errors = nullptr;  // field name -> list of messages
  nlohmann::ordered_json data = nullptr;
  bool captcha_required = false;
  std::optional<int> retry_after;  // seconds, sent as Retry-After
};
// A value a handler goes on with, or the failure it answers instead, is a Result<T, Failure>:
//   auto mine = require_role(ctx, id, Role::Admin);
//   if (!mine) return mine.error();
//   ... mine->role ...

struct Awaiting;
using Outcome = std::variant<Success, Failure, Awaiting>;

// The rest of an action that waits outside the action slots.
struct Awaiting {
  // Starts the wait and calls `done` once when it is over, from any thread. It runs in
  // the slot, so it only hands the work on (to the exchange pool, the password gate).
  // What the work touches it owns: the work may outlive the server's stop.
  std::function<void(std::function<void()> done)> start;
  // Goes on in an action slot again, with a context of the same call: the same body
  // (at the same address), caller, token and uploads, and a fresh database connection.
  std::function<Outcome(ActionContext&)> then;
};
using Handler = Outcome (*)(ActionContext&);

// The value as JSON, or null when there is none.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A failure with the catalogue's sentence or a more precise one.
Failure fail(ApiError error, std::string message = {});

// A 422 naming one field, with the message both under the field and as `message`.
Failure field_failure(const std::string& field, const std::string& message);

struct ActionAnswer;
// Builds the answer once a wait is over; runs in an action slot.
using AnswerStep = std::function<ActionAnswer()>;

// An HTTP status with the JSON body it is sent with.
struct ActionAnswer {
  int status = 200;
  nlohmann::ordered_json body;
  // A success's data as JSON text, written into the body as its `data` when set.
  std::shared_ptr<const std::string> data_text;
  std::optional<int> retry_after;  // seconds, sent as Retry-After
  // Set instead of the rest while the action waits (an Awaiting): called with where
  // to hand the step that builds the answer when the wait is over (once, any thread).
  std::function<void(std::function<void(AnswerStep)>)> later;

  // The body as sent.
  std::string text() const;
  // With data_text: what the body holds before it and after it, so that a reply can send
  // the kept text in place (text() is the three together).
  std::pair<std::string, std::string> around_data() const;
};

// The answer to a finished outcome (a Success or a Failure): 200 with {data,
// message?}, or the failure's status with {message, code, errors?,
// captcha_required?, data?}. The outcome is taken, so a large reply is moved into the
// body, not copied. An Awaiting is the router's to run (actions/router.h).
ActionAnswer answer(Outcome outcome);

}  // namespace velmora::backend
