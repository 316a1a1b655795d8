#include "actions/docs_events.h"

#include "actions/collection_snapshots.h"
#include "realtime/change_feed.h"
#include "store/publications.h"

namespace velmora::backend {

std::shared_ptr<const std::string> cached_public_record(std::int64_t collection_id,
                                                        const std::function<std::string()>& make) {
  // At most one per published collection that has been read: small next to what it saves.
  static CollectionSnapshots<std::string> records;
  return records.get(collection_id, make);
}

void forget_public_record(std::int64_t collection_id) { raise_collection_generation(collection_id); }

std::string published_token(ActionContext& ctx, std::int64_t collection_id) {
  auto publication = store::publication_of_collection(ctx.db, ctx.services.secrets, collection_id);
  return publication ? publication->token : std::string();
}

void publish_docs_token_change(ActionContext& ctx, const std::string& token) { ctx.services.feed.docs_changed(token); }

void publish_docs_change(ActionContext& ctx, std::int64_t collection_id) {
  forget_public_record(collection_id);
  publish_docs_token_change(ctx, published_token(ctx, collection_id));
}

void publish_docs_environment_change(ActionContext& ctx, std::int64_t environment_id) {
  for (const auto& publication : store::publications_showing(ctx.db, ctx.services.secrets, environment_id)) {
    forget_public_record(publication.collection_id);
    ctx.services.feed.docs_changed(publication.token);
  }
}

}  // namespace velmora::backend
