// The reply of collection_list: every collection of a workspace and every item in them,
// {"collections": [CollectionRecord...], "items": [CollectionItem...]}, as JSON text.
//
// The items are written straight from their rows (a workspace may hold tens of thousands),
// byte for byte as the records' tree would be dumped; the text is kept per workspace
// generation (collection_snapshots.h), so a repeated list reads no rows until something it
// shows changes. The kept lists weigh at most kKeptCollectionListBytes together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/database.h"

namespace velmora::backend {

// The list as it stands in the database, in text made with room for `expected_size` bytes.
std::string collection_list_text(Connection& db, std::int64_t workspace_id, std::size_t expected_size = 0);

// The list kept for the workspace's generation, made from the database when there is none.
std::shared_ptr<const std::string> kept_collection_list(Connection& db, std::int64_t workspace_id);

}  // namespace velmora::backend
