// What the send actions read and write beyond the request itself, over the stores of
// collections, environments, history and the daily counter.
//
// Every call names the workspace, so a record of another workspace is never found: an
// item or environment id from elsewhere answers "not there", and its auth or values cannot
// reach a send. Calls run on the action's connection, inside the caller's transaction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/action.h"
#include "sending/send_record.h"
#include "sending/variables.h"

namespace velmora::backend {

// A saved request of the workspace, with the auth records it may inherit: those of its
// folders, nearest first, then its collection's (JSON values; null where none is stored).
struct SavedRequest {
  std::string name;
  std::vector<nlohmann::json> inherited;
};

class SendStore {
 public:
  virtual ~SendStore() = default;

  // The request item `item_id` of the workspace; nothing for an unknown id, a folder, or an
  // item of another workspace.
  virtual std::optional<SavedRequest> saved_request(std::int64_t workspace_id, std::int64_t item_id) = 0;

  // Whether `environment_id` is a named environment of the workspace.
  virtual bool has_environment(std::int64_t workspace_id, std::int64_t environment_id) = 0;

  // The enabled variables of the environment, or of the workspace's globals for none, with
  // the user's own current values.
  virtual std::vector<sending::VariableRow> variables(std::int64_t workspace_id,
                                                      std::optional<std::int64_t> environment_id,
                                                      std::int64_t user_id) = 0;

  // The names the environment (or the globals) holds, enabled or not.
  virtual std::set<std::string, std::less<>> variable_names(std::int64_t workspace_id,
                                                            std::optional<std::int64_t> environment_id) = 0;

  // Sets the user's current values of existing variables and clears others.
  virtual void write_current_values(std::int64_t workspace_id, std::optional<std::int64_t> environment_id,
                                    std::int64_t user_id, const std::map<std::string, std::string>& set,
                                    const std::vector<std::string>& unset) = 0;

  // Adds variables with an empty shared initial value, each with the user's current value.
  virtual void add_variables(std::int64_t workspace_id, std::optional<std::int64_t> environment_id,
                             std::int64_t user_id, const std::vector<std::pair<std::string, std::string>>& added) = 0;

  // Where a history entry was sent from.
  struct Origin {
    std::int64_t workspace_id = 0;
    std::int64_t user_id = 0;
    std::optional<std::int64_t> item_id;
    std::optional<std::string> item_name;
    std::optional<std::int64_t> environment_id;
  };

  // Keeps one history entry for the user, letting their oldest in the workspace go past
  // kHistoryEntriesKept; returns its id.
  virtual std::int64_t add_history(const Origin& origin, const sending::HistoryRecord& record) = 0;

  // The user's daily counter, and the counter after one more send.
  virtual sending::Usage usage(std::int64_t user_id) = 0;
  virtual sending::Usage count_send(std::int64_t user_id) = 0;
};

// The store on the action's connection.
std::unique_ptr<SendStore> send_store(ActionContext& ctx);

}  // namespace velmora::backend
