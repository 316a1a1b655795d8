// The published copy of a collection: what its public page shows and what a fork by
// the link's token copies, so both always hold the same redacted tree
// (publishing/redaction.h): auth secrets of every type blanked, credential headers
// blanked in requests and examples, Set-Cookie and every script left out.
//
// Reads run in the caller's connection; nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "publishing/docs_record.h"
#include "security/secret_box.h"
#include "store/collection_trees.h"
#include "store/publications.h"

namespace velmora::backend {

// The tree with everything publishing hides taken out.
store::CollectionTree redacted_copy(store::CollectionTree tree);

struct PublishedCollection {
  store::PublicationRow publication;
  store::CollectionTree tree;  // redacted
};

// The live publication of the token with its redacted tree; nullopt for a token that
// was never issued or was unpublished. This is what a fork by token copies.
std::optional<PublishedCollection> published_collection(Connection& db, const SecretBox& box, std::string_view token);

// The variables a documentation page shows for the workspace: the globals, then the
// environment's over them (nullopt: the globals only); initial values only.
std::vector<PublishedVariableSource> page_variables(Connection& db, const SecretBox& box, std::int64_t workspace_id,
                                                    std::optional<std::int64_t> environment_id);

// What docs_record() renders for the tree: its items in reading order, the
// workspace's name and the page's variables.
DocsSource docs_source(Connection& db, const SecretBox& box, const store::CollectionTree& tree,
                       std::optional<std::int64_t> environment_id);

}  // namespace velmora::backend
