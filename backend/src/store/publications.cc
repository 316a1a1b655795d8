/*
 * Keeps the published state of collections, at most one row for each. Every read goes through
 * kColumns and read_row, which takes the workspace from the joined collection and opens the sealed
 * token. Lookup by token goes through its digest, so the sealed copy is never compared.
 */
#include "store/publications.h"

#include "security/tokens.h"

namespace velmora::backend::store {

namespace {

constexpr std::string_view kColumns =
    "SELECT p.id, p.collection_id, c.workspace_id, p.token_sealed, p.environment_id, p.views"
    " FROM publications p JOIN collections c ON c.id = p.collection_id";

// A token that cannot be opened becomes an empty string; the rest of the row is still returned.
PublicationRow read_row(const Statement& stmt, const SecretBox& box) {
  return {stmt.int64(0),          stmt.int64(1), stmt.int64(2), box.open(stmt.text(3)).value_or(""),
          stmt.optional_int64(4), stmt.int64(5)};
}

std::optional<PublicationRow> one(Statement& stmt, const SecretBox& box) {
  if (!stmt.step()) return std::nullopt;
  return read_row(stmt, box);
}

}  // namespace

std::optional<PublicationRow> publication_of_collection(Connection& db, const SecretBox& box,
                                                        std::int64_t collection_id) {
  auto stmt = db.prepare(std::string(kColumns) + " WHERE p.collection_id = ?");
  stmt.bind_all(collection_id);
  return one(stmt, box);
}

// Takes the token in clear and digests it here, so callers must not pass a digest.
std::optional<PublicationRow> publication_by_token(Connection& db, const SecretBox& box, std::string_view token) {
  auto stmt = db.prepare(std::string(kColumns) + " WHERE p.token_digest = ?");
  stmt.bind_all(token_digest(token));
  return one(stmt, box);
}

// For a named environment, only publications that chose it match. For a globals set, every
// publication in its workspace matches, whichever environment it chose, even none. An unknown id
// joins no row and gives an empty list.
std::vector<PublicationRow> publications_showing(Connection& db, const SecretBox& box, std::int64_t environment_id) {
  auto stmt = db.prepare(std::string(kColumns) +
                         " JOIN environments e ON e.id = ?"
                         " WHERE p.environment_id = e.id OR (e.scope = 'global' AND c.workspace_id = e.workspace_id)");
  stmt.bind_all(environment_id);
  return stmt.collect([&](const Statement& row) { return read_row(row, box); });
}

std::vector<PublicationRow> publications_of_workspace(Connection& db, const SecretBox& box, std::int64_t workspace_id) {
  auto stmt = db.prepare(std::string(kColumns) + " WHERE c.workspace_id = ?");
  stmt.bind_all(workspace_id);
  return stmt.collect([&](const Statement& row) { return read_row(row, box); });
}

// On a first publish the given token is stored. On a repeat, the conflict branch changes only the
// environment, publisher and updated_at, so the old token, created_at and view count stay and the
// new token is dropped.
PublicationRow publish_collection(Connection& db, const SecretBox& box, std::int64_t collection_id,
                                  std::string_view token, std::optional<std::int64_t> environment_id,
                                  std::int64_t user_id, std::int64_t now) {
  auto stmt = db.prepare(
      "INSERT INTO publications (collection_id, token_digest, token_sealed, environment_id, published_by,"
      " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"
      " ON CONFLICT (collection_id) DO UPDATE SET environment_id = excluded.environment_id,"
      " published_by = excluded.published_by, updated_at = excluded.updated_at");
  stmt.bind_all(collection_id, token_digest(token), box.seal(token), environment_id, user_id, now, now);
  stmt.run();
  // Read back because the token in force may be the earlier one, not the argument; callers should
  // use the returned row's token.
  auto row = publication_of_collection(db, box, collection_id);
  if (!row) throw DatabaseError("a publication just written cannot be read");
  return *row;
}

// Deletes the row with its token and view count, so publishing again starts with the token given
// then. False means the collection was not published.
bool unpublish_collection(Connection& db, std::int64_t collection_id) {
  auto stmt = db.prepare("DELETE FROM publications WHERE collection_id = ?");
  stmt.bind_all(collection_id);
  return stmt.run() > 0;
}

void count_view(Connection& db, std::int64_t publication_id) {
  auto stmt = db.prepare("UPDATE publications SET views = views + 1 WHERE id = ?");
  stmt.bind_all(publication_id);
  stmt.run();
}

}  // namespace velmora::backend::store
