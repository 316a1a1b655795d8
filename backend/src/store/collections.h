// The collections table: a workspace's collections, each with its own documentation,
// auth and scripts, and a version that every save raises by one.
//
// `auth` and `scripts` are JSON texts kept exactly as the client sent them. A
// collection's items are in store/collection_items.h; whole trees in
// store/collection_trees.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace velmora::backend::store {

struct CollectionRow {
  std::int64_t id = 0;
  std::int64_t workspace_id = 0;
  std::string name;
  std::optional<std::string> description;  // markdown
  std::optional<std::string> auth;         // JSON text
  std::optional<std::string> scripts;      // JSON text
  std::int64_t version = 0;
  std::optional<std::int64_t> forked_from_id;
  std::optional<std::string> updated_by_name;
  std::int64_t updated_at = 0;
};

struct NewCollection {
  std::int64_t workspace_id = 0;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> auth;
  std::optional<std::string> scripts;
  std::optional<std::int64_t> forked_from_id;
};

// A partial update: only the fields that are set change; an inner nullopt clears the column.
struct CollectionChange {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> description;
  std::optional<std::optional<std::string>> auth;
  std::optional<std::optional<std::string>> scripts;
};

std::optional<CollectionRow> find_collection(Connection& db, std::int64_t id);

// The workspace's collections in the order they were made.
std::vector<CollectionRow> collections_of_workspace(Connection& db, std::int64_t workspace_id);

// Adds the collection at version 1; returns its id.
std::int64_t insert_collection(Connection& db, const NewCollection& collection, std::int64_t user_id, std::int64_t now);

// Applies the change and raises the version by one, checking and raising in one
// statement. With `expected_version` set, nothing changes unless the stored version is
// that one; returns false then (a version conflict) or when the collection is gone.
bool update_collection(Connection& db, std::int64_t id, const CollectionChange& change,
                       std::optional<std::int64_t> expected_version, std::int64_t user_id, std::int64_t now);

// Deletes the collection with all its items and their examples.
void delete_collection(Connection& db, std::int64_t id);

// The workspaces holding forks of the collection, or of any collection of the workspace:
// deleting the original clears each fork's forked_from_id.
std::vector<std::int64_t> workspaces_with_forks_of_collection(Connection& db, std::int64_t collection_id);
std::vector<std::int64_t> workspaces_with_forks_of_workspace(Connection& db, std::int64_t workspace_id);

}  // namespace velmora::backend::store
