// The published copy of a collection: what its public page shows and what a fork by
// the link's token copies, so both always hold the same redacted tree
// (publishing/redaction.h): auth secrets of every type blanked, credential headers
// blanked in requests and examples, Set-Cookie and every script left out; and in every
// text left (names, descriptions, URLs, bodies, headers, examples, the page's variables)
// the mask over each secret value of the workspace (publishing/secret_mask.h), so an
// example that caught a secret in its echo shows the mask. The mask is made when the copy
// is, from the values held then: a variable made secret later hides its value from the next
// copy on, and one deleted shows it again.
//
// Reads run in the caller's connection; nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "publishing/docs_record.h"
#include "publishing/secret_mask.h"
#include "security/secret_box.h"
#include "store/collection_trees.h"
#include "store/publications.h"

namespace velmora::backend {

// Why there is no published copy to give.
enum class NoCopy {
  NotPublished,    // a token never issued, or unpublished
  TooManySecrets,  // the workspace's secret values pass what one mask holds
};

// The sentence shown for it.
std::string_view no_copy_message(NoCopy reason);

// A collection's tree as it is published, with the mask it was made with.
struct PublishedCopy {
  store::CollectionTree tree;
  SecretMask mask;
};

// The tree with everything publishing hides taken out and the mask over every text left,
// made from the value of every secret-type variable of the tree's workspace, in its
// environments and globals, enabled or not, both the shared initial value and every
// member's own current value, and from the clear texts the redaction blanks in the tree.
// nullopt when those pass the mask's cap.
std::optional<PublishedCopy> published_copy(Connection& db, const SecretBox& box, store::CollectionTree tree);

struct PublishedCollection {
  store::PublicationRow publication;
  store::CollectionTree tree;  // redacted and masked
};

// The live publication of the token with its published copy. This is what a fork by
// token copies.
Result<PublishedCollection, NoCopy> published_collection(Connection& db, const SecretBox& box, std::string_view token);

// What docs_public sends for the publication: docs_record() of the published copy for
// everyone, its page's variables and workspace name masked too, as JSON text.
Result<std::string, NoCopy> public_record_text(Connection& db, const SecretBox& box,
                                               const store::PublicationRow& publication);

// The variables a documentation page shows for the workspace: the globals, then the
// environment's over them (nullopt: the globals only); initial values only.
std::vector<PublishedVariableSource> page_variables(Connection& db, const SecretBox& box, std::int64_t workspace_id,
                                                    std::optional<std::int64_t> environment_id);

// What docs_record() renders for the tree: its items in reading order, the
// workspace's name and the page's variables.
DocsSource docs_source(Connection& db, const SecretBox& box, const store::CollectionTree& tree,
                       std::optional<std::int64_t> environment_id);

}  // namespace velmora::backend
