// The history table: every send a user makes, kept for that user alone in the
// workspace it was made from, newest first. Written by the send actions (one row
// per send, whichever route it took), read and cleared by its owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace velmora::backend::store {

struct NewHistoryEntry {
  std::int64_t workspace_id = 0;
  std::int64_t user_id = 0;
  std::optional<std::int64_t> item_id;   // the saved request it came from, if any
  std::optional<std::string> item_name;  // that request's name at the time (the item may go later)
  std::optional<std::int64_t> environment_id;
  std::string via;  // the route: "desktop", "agent" or "cloud"
  std::string method;
  std::string url;
  std::optional<std::int64_t> status;  // nullopt or 0: no response
  std::optional<std::int64_t> duration_ms;
  std::optional<std::int64_t> size;               // bytes of the response
  std::string request_json;                       // the request as it was sent (JSON text, kept as given)
  std::optional<std::string> response_meta_json;  // the response without its body, or {"error": ...}
  std::optional<std::string> response_body;
  std::optional<std::string> error;
};

struct HistoryEntryRow {
  std::int64_t id = 0;
  std::string method;
  std::string url;
  std::optional<std::string> item_name;
  std::optional<std::int64_t> status;
  std::optional<std::int64_t> duration_ms;
  std::int64_t created_at = 0;
};

struct HistoryDetailRow {
  HistoryEntryRow entry;
  std::int64_t workspace_id = 0;
  std::int64_t user_id = 0;
  std::string via;
  std::string request_json;
  std::optional<std::string> response_meta_json;
  std::optional<std::string> response_body;
  std::optional<std::string> error;
};

// Adds one row; returns its id.
std::int64_t append_history(Connection& db, const NewHistoryEntry& entry, std::int64_t now);

// Removes the user's oldest rows in the workspace (in the order of history_page) beyond
// the newest `keep`.
void trim_history(Connection& db, std::int64_t workspace_id, std::int64_t user_id, std::int64_t keep);

// One page of the user's history in the workspace, newest first.
std::vector<HistoryEntryRow> history_page(Connection& db, std::int64_t workspace_id, std::int64_t user_id,
                                          std::int64_t limit, std::int64_t offset);

std::int64_t history_count(Connection& db, std::int64_t workspace_id, std::int64_t user_id);

std::optional<HistoryDetailRow> find_history(Connection& db, std::int64_t id);

// Removes every row of the user in the workspace; teammates' rows stay.
void clear_history(Connection& db, std::int64_t workspace_id, std::int64_t user_id);

}  // namespace velmora::backend::store
