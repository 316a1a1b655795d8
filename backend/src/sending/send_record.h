// The records a send leaves: the SendOutcome the sender answers and the history entry
// the backend keeps for the caller.
//
// Both hold the caller's copy of what went out (prepared_request.h: the mask in place of
// each withheld secret). A cloud send's entry is made from the outbound exchange; a
// local send's from the response the client reports, read field by field with the caps of
// limits.h, so a malformed report is refused and an oversized body is cut, never stored
// whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "outbound/client.h"
#include "sending/prepared_request.h"

namespace velmora::backend::sending {

// The daily send counter.
struct Usage {
  std::int64_t today = 0;
  std::optional<std::int64_t> limit;  // none: no daily limit
};

nlohmann::ordered_json usage_json(const Usage& usage);

// {response, error, sent, history_id, usage}; `response` is a SendResponse or null.
nlohmann::ordered_json outcome_json(nlohmann::ordered_json response, const std::optional<outbound::Failure>& error,
                                    nlohmann::ordered_json sent, std::int64_t history_id, const Usage& usage);

// The outcome of a send that stopped before anything went out: no response, the
// prepared method and URL with no headers and no body, nothing stored.
nlohmann::ordered_json stopped_outcome_json(const Prepared& prepared, const outbound::Failure& why, const Usage& usage);

// One history entry, as the history store keeps it.
struct HistoryRecord {
  std::string method;  // as sent (the caller's copy)
  std::string url;
  nlohmann::json request;                   // the ClientRequest as the client gave it
  std::optional<std::int64_t> status;       // none when no response came
  std::optional<std::int64_t> duration_ms;  // none when no response came
  std::optional<std::int64_t> size;         // the response's bytes; none when no response came
  nlohmann::json response_meta;             // the response without its body, {"error": text}, or null
  std::optional<std::string> response_body;
  std::optional<std::string> error;
  std::string via;  // "cloud", "desktop" or "agent"
};

// A cloud send's entry, from the outbound exchange (the response already the caller's copy).
HistoryRecord cloud_history(const nlohmann::json& client_request, const Prepared& prepared,
                            const nlohmann::ordered_json& response, const std::optional<outbound::Failure>& error);

// A local send's entry, from the client's report: `response` null or {status, status_text,
// headers, body, is_text, size, time_ms, final_url, content_type}, `error` null or
// {message}. Fails with the sentence to show on a report of another shape.
Result<HistoryRecord> local_history(const nlohmann::json& client_request, const Prepared& prepared,
                                    const nlohmann::json& response, const nlohmann::json& error, std::string via);

}  // namespace velmora::backend::sending
