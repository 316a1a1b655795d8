/*
 * Builds the JSON answer to a send and the history record kept of it. stopped_outcome_json goes
 * through outcome_json, so a send that never left has the same members as one that did.
 * cloud_history reads an exchange made by the backend and expects its members to be there.
 * local_history reads a client's report through Reader, and no response field enters the record
 * until the whole response has been checked. Both cut the body at the same cap with cut_utf8.
 */
#include "sending/send_record.h"

#include "outbound/send_response.h"
#include "sending/limits.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// `text` cut to at most `cap` bytes, never inside a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t cap) {
  if (text.size() <= cap) return text;
  // text[end] is the first byte to be dropped; while it is a continuation byte, the cut moves back
  // to the start of its character. For the bytes 61 C3 A9 and a cap of 2, end goes from 2 to 1 and
  // only "a" remains.
  std::size_t end = cap;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

constexpr std::string_view kLocalSendFailed = "local_send_failed";

// Reads fields one after another without a check between them. The first failure is kept in
// problem and later ones do not replace it, so the caller tests problem once, before it uses the
// values.
struct Reader {
  std::string problem;

  bool fail(std::string why) {
    if (problem.empty()) problem = std::move(why);
    return false;
  }
  // An absent or null field counts as 0, so an empty result always comes with a problem.
  std::optional<std::int64_t> count(const json& object, const char* name, std::int64_t max) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return 0;
    if (!it->is_number()) {
      fail(std::string("The response's ") + name + " must be a number.");
      return std::nullopt;
    }
    const double value = it->get<double>();
    // The negated comparison refuses NaN along with negative numbers. The range is settled before
    // the cast, since converting a double that does not fit an int64 is undefined. A fraction is
    // cut off, so 12.7 becomes 12.
    if (!(value >= 0) || value > static_cast<double>(max)) {
      fail(std::string("The response's ") + name + " is out of range.");
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
  }
  // For a nullable field an empty result can mean absent, null or of the wrong type; problem is
  // set just for the last. A field that is not nullable reads as an empty string when absent.
  std::optional<std::string> text(const json& object, const char* name, bool nullable) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
      if (!nullable) return std::string();
      return std::nullopt;
    }
    if (!it->is_string()) {
      fail(std::string("The response's ") + name + " must be a text.");
      return std::nullopt;
    }
    return it->get<std::string>();
  }
};

}  // namespace

ordered_json usage_json(const Usage& usage) {
  return {{"today", usage.today}, {"limit", usage.limit ? ordered_json(*usage.limit) : ordered_json()}};
}

ordered_json outcome_json(ordered_json response, const std::optional<outbound::Failure>& error, ordered_json sent,
                          std::int64_t history_id, const Usage& usage) {
  ordered_json out;
  out["response"] = std::move(response);
  out["error"] = error ? outbound::failure_json(*error) : ordered_json();
  out["sent"] = std::move(sent);
  out["history_id"] = history_id;
  out["usage"] = usage_json(usage);
  return out;
}

ordered_json stopped_outcome_json(const Prepared& prepared, const outbound::Failure& why, const Usage& usage) {
  const PreparedRequest& r = prepared.view();
  ordered_json sent = {{"method", r.method}, {"url", r.url}, {"headers", ordered_json::array()}, {"body", nullptr}};
  // The history id 0 goes with there being no stored entry.
  return outcome_json(nullptr, why, std::move(sent), 0, usage);
}

// A response object takes precedence and `error` is then not looked at. With neither, the status,
// sizes and response_meta stay unset. The at() calls throw when a member is missing, so the
// response must carry status, time_ms, size and body.
HistoryRecord cloud_history(const json& client_request, const Prepared& prepared, const ordered_json& response,
                            const std::optional<outbound::Failure>& error) {
  HistoryRecord h;
  h.method = prepared.view().method;
  h.url = prepared.view().url;
  h.request = client_request;
  h.via = "cloud";
  if (response.is_object()) {
    h.status = response.at("status").get<std::int64_t>();
    h.duration_ms = response.at("time_ms").get<std::int64_t>();
    h.size = response.at("size").get<std::int64_t>();
    ordered_json meta = response;
    meta.erase("body");
    meta.erase("body_base64");
    // Passing through text turns the ordered JSON into the plain json type of the record, whose
    // keys come out sorted. The body is erased from a copy first, so it is neither serialized here
    // nor kept twice.
    h.response_meta = json::parse(meta.dump());
    if (response.at("body").is_string()) {
      std::string body = response.at("body").get<std::string>();
      // The mark is only ever raised here; a truncated member the response already had is
      // otherwise kept.
      if (body.size() > kMaxHistoryBody) h.response_meta["truncated"] = true;
      h.response_body = cut_utf8(std::move(body), kMaxHistoryBody);
    }
  } else if (error) {
    h.response_meta = {{"error", outbound::failure_json(*error)}};
    h.error = error->message;
  }
  return h;
}

Result<HistoryRecord> local_history(const json& client_request, const Prepared& prepared, const json& response,
                                    const json& error, std::string via) {
  HistoryRecord h;
  h.method = prepared.view().method;
  h.url = prepared.view().url;
  h.request = client_request;
  h.via = std::move(via);
  Reader read;
  if (response.is_object()) {
    auto status = read.count(response, "status", 999);
    auto status_text = read.text(response, "status_text", false);
    auto body = read.text(response, "body", true);
    // The ceiling of 2^50 lies below 2^53, so a double holds each whole number in the range
    // exactly.
    auto size = read.count(response, "size", std::int64_t{1} << 50);
    auto time_ms = read.count(response, "time_ms", std::int64_t{1} << 50);
    auto final_url = read.text(response, "final_url", false);
    auto content_type = read.text(response, "content_type", true);
    auto is_text = response.find("is_text");
    if (is_text != response.end() && !is_text->is_boolean()) read.fail("The response's is_text must be true or false.");
    json headers = json::array();
    if (auto list = response.find("headers"); list != response.end() && !list->is_null()) {
      if (!list->is_array() || list->size() > kMaxHistoryHeaders) {
        read.fail("The response's headers must be a list of at most " + std::to_string(kMaxHistoryHeaders) +
                  " {key, value} rows.");
      } else {
        for (const json& row : *list) {
          // value() throws on anything but an object, so is_object comes first. The null default
          // makes a missing key fail the string test like a wrong type does.
          if (!row.is_object() || !row.value("key", json()).is_string() || !row.value("value", json()).is_string()) {
            read.fail("Each response header must be a {key, value} row of texts.");
            break;
          }
          headers.push_back({{"key", row["key"]}, {"value", row["value"]}});
        }
      }
    }
    // Must come before the optionals below are dereferenced and is_text is read as a boolean,
    // since a failed read leaves them empty or of another type.
    if (!read.problem.empty()) return Error{read.problem};
    const bool text = is_text != response.end() && is_text->get<bool>();
    bool truncated = false;
    // A body is stored only when the report says is_text is true; otherwise it is dropped and
    // truncated stays false.
    if (text && body) {
      truncated = body->size() > kMaxHistoryBody;
      h.response_body = cut_utf8(std::move(*body), kMaxHistoryBody);
    }
    h.status = *status;
    h.duration_ms = *time_ms;
    h.size = *size;
    // Built from the checked fields alone, so extra members of the report are not stored.
    h.response_meta = {{"status", *status},
                       {"status_text", *status_text},
                       {"headers", std::move(headers)},
                       {"content_type", content_type ? json(*content_type) : json()},
                       {"is_text", text},
                       {"size", *size},
                       {"truncated", truncated},
                       {"time_ms", *time_ms},
                       {"final_url", *final_url}};
  } else if (!response.is_null()) {
    return Error{"The response must be an object or null."};
  }
  if (error.is_object()) {
    auto message = read.text(error, "message", false);
    // A missing message is accepted as an empty text; the result is empty only for a wrong type,
    // and problem then holds the sentence.
    if (!message) return Error{read.problem};
    h.error = std::move(*message);
    // The code the client shows for a failed local send, so a reopened entry reads the same.
    if (h.response_meta.is_null()) h.response_meta = {{"error", {{"code", kLocalSendFailed}, {"message", *h.error}}}};
  } else if (!error.is_null()) {
    return Error{"The error must be an object with a message, or null."};
  }
  return h;
}

}  // namespace velmora::backend::sending
