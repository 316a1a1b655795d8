// The publications table: the public link of a collection's documentation.
//
// A collection has at most one live publication. Its token is looked up by SHA-256
// digest and kept sealed (security/secret_box.h) for the members' "copy link" and the
// public page's live channel; these functions take and give it in clear. Deleting
// the row is unpublishing: a token is never written twice, so a dead one stays dead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "security/secret_box.h"

namespace velmora::backend::store {

struct PublicationRow {
  std::int64_t id = 0;
  std::int64_t collection_id = 0;
  std::int64_t workspace_id = 0;  // the collection's
  std::string token;              // in clear; empty when the sealed copy cannot be opened
  std::optional<std::int64_t> environment_id;
  std::int64_t views = 0;
};

std::optional<PublicationRow> publication_of_collection(Connection& db, const SecretBox& box,
                                                        std::int64_t collection_id);

// The publication whose token this is.
std::optional<PublicationRow> publication_by_token(Connection& db, const SecretBox& box, std::string_view token);

// The publications that show this environment's values: those that chose it, or, for
// the workspace's globals, every publication of the workspace (globals are always shown).
std::vector<PublicationRow> publications_showing(Connection& db, const SecretBox& box, std::int64_t environment_id);

// Every publication of the workspace's collections.
std::vector<PublicationRow> publications_of_workspace(Connection& db, const SecretBox& box, std::int64_t workspace_id);

// Publishes the collection under `token`, or, when it is already published, keeps its
// token and sets the environment. Returns the live publication.
PublicationRow publish_collection(Connection& db, const SecretBox& box, std::int64_t collection_id,
                                  std::string_view token, std::optional<std::int64_t> environment_id,
                                  std::int64_t user_id, std::int64_t now);

// Deletes the publication; false when the collection was not published.
bool unpublish_collection(Connection& db, std::int64_t collection_id);

void count_view(Connection& db, std::int64_t publication_id);

}  // namespace velmora::backend::store
