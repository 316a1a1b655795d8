// Documentation of a collection: docs_data for its members, docs_publish and
// docs_unpublish for its editors, and docs_public for anyone holding the link.
//
// The public record is the redacted and masked copy (publishing/published_copy.h).
// Link tokens are 256 random bits, looked up by digest; unpublishing deletes the
// publication, so a link never comes back, and publishing again issues a new one.
// docs_public is limited per client address, more tightly for links that name nothing.
#include "actions/collection_records.h"
#include "actions/docs_events.h"
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "base/ordered_json.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/settings.h"
#include "publishing/docs_record.h"
#include "publishing/published_copy.h"
#include "security/rate_limiter.h"
#include "security/tokens.h"
#include "store/environments.h"
#include "store/publications.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kNoSuchEnvironment = "Choose an environment of this workspace, or Globals only.";
constexpr std::chrono::seconds kMinute{60};

// Text that is not valid UTF-8 would make a plain dump throw; the replace handler puts the
// replacement character in its place, so one bad byte in a stored record cannot fail the whole
// reply.
nlohmann::ordered_json ordered(const nlohmann::json& record) {
  return parse_ordered_json(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Tells the workspace only. Publishing and unpublishing deal with the kept record and the public
// page themselves, as they already know the token.
void announce(ActionContext& ctx, const store::CollectionRow& collection, std::string_view action) {
  publish_change(ctx, collection.workspace_id, "collection", action,
                 {{"id", collection.id}, {"name", collection.name}, {"version", collection.version}});
}

}  // namespace

Outcome docs_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  auto collection = collection_for(ctx, id, Role::Viewer);
  if (!collection) return collection.error();
  auto tree = store::read_collection_tree(ctx.db, id);
  if (!tree) return fail(ApiError::NotFound, std::string(kNoSuchCollection));
  auto publication = store::publication_of_collection(ctx.db, ctx.services.secrets, id);
  // Empty both for an unpublished collection and for one published without an environment;
  // docs_source is called the same way for either.
  auto environment_id = publication ? publication->environment_id : std::nullopt;
  auto record = docs_record(docs_source(ctx.db, ctx.services.secrets, *tree, environment_id), DocsAudience::Members);
  // Null tells the client that the collection is not published. Otherwise members get the link's
  // token, its view count and the environment chosen for it.
  record["published"] = publication ? nlohmann::json{{"token", publication->token},
                                                     {"views", publication->views},
                                                     {"environment_id", or_null(publication->environment_id)}}
                                    : nlohmann::json(nullptr);
  return Success{ordered(record), {}};
}

Outcome docs_public(ActionContext& ctx) {
  auto& limiter = ctx.services.limiter;
  const std::string misses = "docs-miss:" + ctx.client_ip;
  // Misses are checked first, and the || stops there, so a client over the miss limit is refused
  // without using up its read allowance. Misses are counted for the address, not for the token, so
  // trying a different token each time does not start a new count.
  if (limiter.count(misses, kMinute) >= kDocsMissesPerMinute ||
      !limiter.allow("docs-read:" + ctx.client_ip, ctx.services.settings.docs_reads_per_minute, kMinute)) {
    return fail(ApiError::TooManyRequests);
  }
  Fields f(ctx.body);
  auto token = f.text("token");
  if (!f.ok()) return f.failure();

  auto publication = store::publication_by_token(ctx.db, ctx.services.secrets, token);
  if (!publication) {
    // Only a token that finds no publication counts as a miss; readers with a working link never
    // add to it.
    limiter.record(misses, kMinute);
    return fail(ApiError::NotFound, std::string(no_copy_message(NoCopy::NotPublished)));
  }
  // Counts at most one view per publication and address within the window, so reloading the page
  // does not raise the number. Going over this limit only skips the count; the record is still
  // served.
  if (limiter.allow("docs-view:" + std::to_string(publication->id) + ":" + ctx.client_ip, 1, kDocsViewWindow)) {
    Transaction tx(ctx.db);
    store::count_view(ctx.db, publication->id);
    tx.commit();
  }
  // The same redacted, masked tree a fork by this token copies (published_copy.h).
  auto record = cached_public_record(publication->collection_id,
                                     [&] { return public_record_text(ctx.db, ctx.services.secrets, *publication); });
  // The kept value is a Result, so a reason for having no copy is kept as well and repeated to
  // readers until the collection's generation is raised.
  if (!record->ok()) return fail(ApiError::Validation, std::string(no_copy_message(record->error())));
  Success reply;
  // This pointer refers to the text inside the Result but shares ownership of the whole Result.
  // The text is not copied, and it stays alive for the reply even if the cache replaces its value
  // meanwhile.
  reply.data_text = std::shared_ptr<const std::string>(record, &record->value());
  return reply;
}

Outcome docs_publish(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  auto environment_id = f.optional_id("environment_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Editor);
  if (!collection) return collection.error();
  if (environment_id) {
    auto env = store::find_environment(ctx.db, *environment_id);
    // A missing environment, one of another workspace and the globals all get the same answer.
    // Publishing with the globals only is asked for by leaving the id out.
    if (!env || env->workspace_id != collection->workspace_id || env->is_globals()) {
      return field_failure("environment_id", std::string(kNoSuchEnvironment));
    }
  }
  // Has to be read before publish_collection, after which a publication exists in either case. It
  // decides the announced action and the message.
  bool was_published = store::publication_of_collection(ctx.db, ctx.services.secrets, id).has_value();
  auto publication = store::publish_collection(ctx.db, ctx.services.secrets, id, random_token(), environment_id,
                                               ctx.me().id, now_seconds());
  tx.commit();
  // The order matters: commit, then forget, then signal. A page that reads again on the signal
  // would otherwise get the old record from the cache.
  forget_public_record(id);
  publish_docs_token_change(ctx, publication.token);
  announce(ctx, *collection, was_published ? "publication_updated" : "published");
  return Success{nullptr, was_published ? "Published docs updated." : "Published. Anyone with the link can read them."};
}

Outcome docs_unpublish(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Editor);
  if (!collection) return collection.error();
  // Read while the publication still exists; after unpublish_collection there is no token to find,
  // and open pages could not be told.
  auto token = published_token(ctx, id);
  if (!store::unpublish_collection(ctx.db, id)) {
    return fail(ApiError::NotFound, "These docs are not published.");
  }
  tx.commit();
  forget_public_record(id);
  // Open pages read again on this signal and then find no publication, so they learn that the link
  // has ended.
  publish_docs_token_change(ctx, token);
  announce(ctx, *collection, "unpublished");
  return Success{nullptr, "Unpublished. The public link no longer works."};
}

}  // namespace velmora::backend
