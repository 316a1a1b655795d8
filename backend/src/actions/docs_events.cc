#include "actions/docs_events.h"

#include <mutex>
#include <unordered_map>

#include "realtime/change_feed.h"
#include "store/publications.h"

namespace velmora::backend {

namespace {

struct CachedRecord {
  std::uint64_t generation = 0;  // raised by every change
  std::shared_ptr<const std::string> text;
};

// One per process, like the live channel it follows. Entries are small next to what they
// save and at most one per published collection that has been read.
struct PublicRecords {
  std::mutex mutex;
  std::unordered_map<std::int64_t, CachedRecord> by_collection;
};

PublicRecords& public_records() {
  static PublicRecords records;
  return records;
}

}  // namespace

std::shared_ptr<const std::string> cached_public_record(std::int64_t collection_id,
                                                        const std::function<std::string()>& make) {
  auto& records = public_records();
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(records.mutex);
    auto& entry = records.by_collection[collection_id];
    if (entry.text) return entry.text;
    generation = entry.generation;
  }
  auto text = std::make_shared<const std::string>(make());
  std::lock_guard lock(records.mutex);
  auto& entry = records.by_collection[collection_id];
  if (entry.generation == generation) entry.text = text;
  return text;
}

void forget_public_record(std::int64_t collection_id) {
  auto& records = public_records();
  std::lock_guard lock(records.mutex);
  auto& entry = records.by_collection[collection_id];
  ++entry.generation;
  entry.text.reset();
}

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
