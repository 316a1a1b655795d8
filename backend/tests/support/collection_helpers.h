// Helpers for the collection tests: make collections and items through the actions,
// and draw a workspace's tree the way the client lists it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/backend_process.h"

namespace velmora::backend::testing {

// A new collection's id; fails the test when it is refused.
std::int64_t new_collection(const BackendProcess& server, const TestUser& user, std::int64_t workspace_id,
                            const std::string& name);

// A new folder's or request's id (a request with a small GET request); 0 on refusal.
std::int64_t new_item(const BackendProcess& server, const TestUser& user, std::int64_t collection_id,
                      std::int64_t parent_id, const std::string& type, const std::string& name);

// The workspace's collections and items as lines: each collection's name, then its
// items depth first in list order, two spaces per level.
std::vector<std::string> drawn_tree(const BackendProcess& server, const TestUser& user, std::int64_t workspace_id);

}  // namespace velmora::backend::testing
