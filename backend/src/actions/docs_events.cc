#include "actions/docs_events.h"

#include "realtime/change_feed.h"
#include "store/publications.h"

namespace velmora::backend {

std::string published_token(ActionContext& ctx, std::int64_t collection_id) {
  auto publication = store::publication_of_collection(ctx.db, ctx.services.secrets, collection_id);
  return publication ? publication->token : std::string();
}

void publish_docs_token_change(ActionContext& ctx, const std::string& token) { ctx.services.feed.docs_changed(token); }

void publish_docs_change(ActionContext& ctx, std::int64_t collection_id) {
  publish_docs_token_change(ctx, published_token(ctx, collection_id));
}

void publish_docs_environment_change(ActionContext& ctx, std::int64_t environment_id) {
  for (const auto& publication : store::publications_showing(ctx.db, ctx.services.secrets, environment_id)) {
    ctx.services.feed.docs_changed(publication.token);
  }
}

}  // namespace velmora::backend
