// Live reload of published documentation: after a change to a published collection
// (its settings, items or examples, its publication, the variables its page shows, or
// the secret values of its workspace, which every page of the workspace masks),
// `changed` goes out on the public channel of its token, so open public pages read it
// again. Called after the change is committed; nothing here fails an action.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/action.h"
#include "base/result.h"
#include "publishing/published_copy.h"
#include "store/environments.h"

namespace velmora::backend {

// The public record of a published collection as JSON text (or why there is none), kept
// until the collection, its items, examples, publication, shown variables or the secret
// values of its workspace change (the same moments as the live channel's `changed`), so
// readers of a busy page share one redaction. `make` runs on a miss; a change that lands
// while it runs keeps its result out of the cache.
std::shared_ptr<const Result<std::string, NoCopy>> cached_public_record(
    std::int64_t collection_id, const std::function<Result<std::string, NoCopy>()>& make);

// Marks every value kept for the collection (its public record, its mock routes) out of date.
void forget_public_record(std::int64_t collection_id);

// The token of the collection's live publication, or empty. Read it before a change
// that ends the publication (deleting the collection, unpublishing).
std::string published_token(ActionContext& ctx, std::int64_t collection_id);

// The public page of this token (none when empty) reads it again.
void publish_docs_token_change(ActionContext& ctx, const std::string& token);

// The collection's public page, when it has one, reads it again.
void publish_docs_change(ActionContext& ctx, std::int64_t collection_id);

// What public pages hide of an environment's shared variables: the names and values of
// its secret-type ones (a member's current value of such a name is hidden too).
std::vector<std::pair<std::string, std::string>> hidden_values(const std::vector<store::Variable>& variables);

// What public pages hide of the caller's own current values of the environment (of the
// workspace's globals for none): those of its secret-type variables, by name.
std::map<std::string, std::string> hidden_own_values(ActionContext& ctx, std::int64_t workspace_id,
                                                     std::optional<std::int64_t> environment_id);

// Which public pages a change of an environment reaches.
enum class DocsReach {
  Showing,    // those that show its values (for the globals, every page of the workspace)
  Workspace,  // every page of its workspace: what the pages hide changed, or it is gone
};

// The public pages the change reaches read it again.
void publish_docs_environment_change(ActionContext& ctx, const store::EnvironmentRow& env, DocsReach reach);

// Every public page of the workspace reads it again: a secret value it hides changed.
void publish_docs_secrets_change(ActionContext& ctx, std::int64_t workspace_id);

}  // namespace velmora::backend
