// Collections between the store's rows and the formats' model: a stored tree as a
// collection to export, and an imported collection as the rows to write.
//
// Stored JSON (requests, auth, scripts, example headers) is read back with defaults for
// anything missing, so an export never fails on an old or odd record. Names are cut to
// what the store takes. Any thread; the caller owns the connection.
#pragma once

#include <optional>
#include <vector>

#include "formats/model.h"
#include "store/collection_trees.h"

namespace velmora::backend {

formats::Collection collection_model(const store::CollectionTree& tree);

store::NewCollection new_collection(std::int64_t workspace_id, const formats::Collection& collection,
                                    std::optional<std::int64_t> forked_from_id);
std::vector<store::NewTreeItem> new_tree_items(const std::vector<formats::Item>& items);

}  // namespace velmora::backend
