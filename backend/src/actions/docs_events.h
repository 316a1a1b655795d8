// Live reload of published documentation: after a change to a published collection
// (its settings, items or examples, its publication, or the variables its page
// shows), `changed` goes out on the public channel of its token, so open public
// pages read it again. Called after the change is committed; nothing here fails
// an action.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "api/action.h"

namespace velmora::backend {

// The public record of a published collection as JSON text, kept until the collection, its
// items, examples, publication or shown variables change (the same moments as the live
// channel's `changed`), so readers of a busy page share one redaction. `make` runs on a
// miss; a change that lands while it runs keeps its result out of the cache.
std::shared_ptr<const std::string> cached_public_record(std::int64_t collection_id,
                                                        const std::function<std::string()>& make);

// Marks every value kept for the collection (its public record, its mock routes) out of date.
void forget_public_record(std::int64_t collection_id);

// The token of the collection's live publication, or empty. Read it before a change
// that ends the publication (deleting the collection, unpublishing).
std::string published_token(ActionContext& ctx, std::int64_t collection_id);

// The public page of this token (none when empty) reads it again.
void publish_docs_token_change(ActionContext& ctx, const std::string& token);

// The collection's public page, when it has one, reads it again.
void publish_docs_change(ActionContext& ctx, std::int64_t collection_id);

// Every public page that shows this environment's (or these globals') values reads it again.
void publish_docs_environment_change(ActionContext& ctx, std::int64_t environment_id);

}  // namespace velmora::backend
