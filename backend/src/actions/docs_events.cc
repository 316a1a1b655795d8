/*
 * Keeps cached public records and open public pages in step with changes to what they show or
 * hide. A change first raises the collection's generation, which puts the cached record out of
 * date, and then signals the page's token on the change feed, so a page that reads again gets a
 * new record. Changes to an environment or to secrets are spread over the publications they reach.
 * Two helpers work out which secret values pages hide, so that callers can compare them before and
 * after a change.
 */
#include "actions/docs_events.h"

#include <algorithm>

#include "actions/collection_snapshots.h"
#include "realtime/change_feed.h"
#include "store/current_values.h"
#include "store/publications.h"

namespace velmora::backend {

// One cache serves the whole process, created on the first call. It has no budget, so records are
// replaced when out of date but never evicted.
std::shared_ptr<const Result<std::string, NoCopy>> cached_public_record(
    std::int64_t collection_id, const std::function<Result<std::string, NoCopy>()>& make) {
  // At most one per published collection that has been read: small next to what it saves.
  static CollectionSnapshots<Result<std::string, NoCopy>> records;
  return records.get(collection_id, make);
}

void forget_public_record(std::int64_t collection_id) { raise_collection_generation(collection_id); }

std::string published_token(ActionContext& ctx, std::int64_t collection_id) {
  auto publication = store::publication_of_collection(ctx.db, ctx.services.secrets, collection_id);
  return publication ? publication->token : std::string();
}

void publish_docs_token_change(ActionContext& ctx, const std::string& token) { ctx.services.feed.docs_changed(token); }

void publish_docs_change(ActionContext& ctx, std::int64_t collection_id) {
  // The record is forgotten even when no page is open, since the next reader needs a new one. The
  // token lookup costs a database read and is made only while someone watches.
  forget_public_record(collection_id);
  if (ctx.services.feed.docs_watched()) publish_docs_token_change(ctx, published_token(ctx, collection_id));
}

std::vector<std::pair<std::string, std::string>> hidden_values(const std::vector<store::Variable>& variables) {
  std::vector<std::pair<std::string, std::string>> hidden;
  for (const auto& v : variables) {
    if (v.is_secret()) hidden.emplace_back(v.key, v.value);
  }
  // Sorted so that two results can be compared with ==: rows a, b and rows b, a with the same
  // values count as unchanged.
  std::sort(hidden.begin(), hidden.end());
  return hidden;
}

std::map<std::string, std::string> hidden_own_values(ActionContext& ctx, std::int64_t workspace_id,
                                                     std::optional<std::int64_t> environment_id) {
  const auto& box = ctx.services.secrets;
  std::int64_t id = environment_id ? *environment_id : store::globals_of(ctx.db, workspace_id);
  auto own = store::current_values(ctx.db, box, id, ctx.me().id);
  std::map<std::string, std::string> hidden;
  // A current value counts only if the environment has a secret-type variable of that name; values
  // of plain variables are left out.
  for (const auto& v : store::variables_of(ctx.db, box, id)) {
    auto value = own.find(v.key);
    if (v.is_secret() && value != own.end()) hidden.insert(*value);
  }
  return hidden;
}

void publish_docs_environment_change(ActionContext& ctx, const store::EnvironmentRow& env, DocsReach reach) {
  if (reach == DocsReach::Workspace) return publish_docs_secrets_change(ctx, env.workspace_id);
  for (const auto& publication : store::publications_showing(ctx.db, ctx.services.secrets, env.id)) {
    forget_public_record(publication.collection_id);
    ctx.services.feed.docs_changed(publication.token);
  }
}

void publish_docs_secrets_change(ActionContext& ctx, std::int64_t workspace_id) {
  for (const auto& publication : store::publications_of_workspace(ctx.db, ctx.services.secrets, workspace_id)) {
    forget_public_record(publication.collection_id);
    ctx.services.feed.docs_changed(publication.token);
  }
}

}  // namespace velmora::backend
