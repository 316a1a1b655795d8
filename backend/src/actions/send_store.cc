/*
 * Carries out the reads and writes of a send by mapping workspace, environment and user ids onto
 * the store functions, and their records onto the sending types. A missing environment id stands
 * for the workspace's globals throughout. has_environment is what ties an environment id to its
 * workspace, so callers run it before the calls that take such an id. No method opens a
 * transaction itself: a caller whose writes must stand or fall together, such as add_history and
 * count_send, opens one around them.
 */
#include "actions/send_store.h"

#include "core/clock.h"
#include "core/settings.h"
#include "sending/limits.h"
#include "store/collection_items.h"
#include "store/collections.h"
#include "store/current_values.h"
#include "store/environments.h"
#include "store/history.h"
#include "store/send_counts.h"
#include "store/variable_sources.h"

namespace velmora::backend {
namespace {

using nlohmann::json;

// Parsing runs with exceptions off, so text that is not valid JSON comes back discarded and is
// turned into null, the same result as no text at all.
json stored_json(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  json parsed = json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? json() : parsed;
}

class StoredSends final : public SendStore {
 public:
  explicit StoredSends(ActionContext& ctx) : m_ctx(ctx), m_db(ctx.db), m_box(ctx.services.secrets) {}

  std::optional<SavedRequest> saved_request(std::int64_t workspace_id, std::int64_t item_id) override {
    auto item = store::find_item(m_db, item_id);
    // The three cases give one answer, so a caller cannot tell an item of another workspace from
    // an unknown id.
    if (!item || item->workspace_id != workspace_id || item->item.is_folder()) return std::nullopt;
    SavedRequest saved{item->item.name, {}};
    // Folders keep no auth of their own: the collection's is the one a request inherits.
    if (auto collection = store::find_collection(m_db, item->item.collection_id)) {
      // A collection without auth still adds an entry, a null one; the list stays empty only when
      // the collection is not found.
      saved.inherited.push_back(stored_json(collection->auth));
    }
    return saved;
  }

  bool has_environment(std::int64_t workspace_id, std::int64_t environment_id) override {
    auto env = store::find_environment(m_db, environment_id);
    // The globals are an environment record too, but are reached by leaving the id out, never by
    // naming theirs.
    return env && env->workspace_id == workspace_id && !env->is_globals();
  }

  std::vector<sending::VariableRow> variables(std::int64_t workspace_id, std::optional<std::int64_t> environment_id,
                                              std::int64_t user_id) override {
    const std::string_view wanted = environment_id ? store::kEnvironmentSource : store::kGlobalSource;
    std::vector<sending::VariableRow> rows;
    for (store::VariableSource& v : store::variable_sources(m_db, m_box, workspace_id, environment_id, user_id)) {
      // Keeps one scope per call: with an environment id, globals are dropped here, and
      // stored_rows in sending.cc fetches them by a second call without the id.
      if (v.source != wanted) continue;
      sending::VariableRow row;
      row.key = std::move(v.key);
      // A row fills one side only: a user's own value "abc" gives current "abc" and leaves initial
      // as it was constructed.
      if (v.personal) {
        row.current = std::move(v.value);
      } else {
        row.initial = std::move(v.value);
      }
      row.secret = v.secret;
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::set<std::string, std::less<>> variable_names(std::int64_t workspace_id,
                                                    std::optional<std::int64_t> environment_id) override {
    std::set<std::string, std::less<>> names;
    for (const store::Variable& v : store::variables_of(m_db, m_box, scope_id(workspace_id, environment_id))) {
      names.insert(v.key);
    }
    return names;
  }

  void write_current_values(std::int64_t workspace_id, std::optional<std::int64_t> environment_id, std::int64_t user_id,
                            const std::map<std::string, std::string>& set,
                            const std::vector<std::string>& unset) override {
    store::write_current_values(m_db, m_box, scope_id(workspace_id, environment_id), user_id, set, unset);
  }

  void add_variables(std::int64_t workspace_id, std::optional<std::int64_t> environment_id, std::int64_t user_id,
                     const std::vector<std::pair<std::string, std::string>>& added) override {
    const std::int64_t id = scope_id(workspace_id, environment_id);
    std::vector<store::Variable> variables = store::variables_of(m_db, m_box, id);
    std::map<std::string, std::string> current;
    for (const auto& [name, value] : added) {
      // The value stays out of the shared variable: adding "token" with "abc" saves a variable
      // "token" with no value set and puts "abc" only in this user's current values.
      store::Variable v;
      v.key = name;
      variables.push_back(std::move(v));
      current.emplace(name, value);
    }
    store::EnvironmentSave save;
    save.variables = std::move(variables);
    save.user_id = user_id;
    save.now = now_seconds();
    store::save_environment(m_db, m_box, id, save);
    // Comes after the save, because current values are written for variables that already exist.
    store::write_current_values(m_db, m_box, id, user_id, current, {});
  }

  std::int64_t add_history(const Origin& origin, const sending::HistoryRecord& record) override {
    store::NewHistoryEntry entry;
    entry.workspace_id = origin.workspace_id;
    entry.user_id = origin.user_id;
    entry.item_id = origin.item_id;
    entry.item_name = origin.item_name;
    entry.environment_id = origin.environment_id;
    entry.via = record.via;
    entry.method = record.method;
    entry.url = record.url;
    entry.status = record.status;
    entry.duration_ms = record.duration_ms;
    entry.size = record.size;
    // With the default handler dump throws on bytes that are not UTF-8; replace writes U+FFFD
    // instead, so such a request can still be stored.
    entry.request_json = record.request.dump(-1, ' ', false, json::error_handler_t::replace);
    if (!record.response_meta.is_null()) {
      entry.response_meta_json = record.response_meta.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    entry.response_body = record.response_body;
    entry.error = record.error;
    const std::int64_t id = store::append_history(m_db, entry, now_seconds());
    // Trimming after the append counts the new entry among those kept.
    store::trim_history(m_db, origin.workspace_id, origin.user_id, sending::kHistoryEntriesKept);
    return id;
  }

  sending::Usage usage(std::int64_t user_id) override {
    // The limit is only reported here; check_daily_limit in sending.cc compares it before a cloud
    // send.
    return {store::sends_today(m_db, user_id, now_seconds()), m_ctx.services.settings.daily_send_limit};
  }

  sending::Usage count_send(std::int64_t user_id) override {
    return {store::count_send(m_db, user_id, now_seconds()), m_ctx.services.settings.daily_send_limit};
  }

 private:
  // A given environment id is returned unchecked; only a missing one costs a lookup.
  std::int64_t scope_id(std::int64_t workspace_id, std::optional<std::int64_t> environment_id) {
    return environment_id ? *environment_id : store::globals_of(m_db, workspace_id);
  }

  // These refer into the action's context, so a store must not outlive it; record_send makes a new
  // one after the wait.
  ActionContext& m_ctx;
  Connection& m_db;
  const SecretBox& m_box;
};

}  // namespace

std::unique_ptr<SendStore> send_store(ActionContext& ctx) { return std::make_unique<StoredSends>(ctx); }

}  // namespace velmora::backend
