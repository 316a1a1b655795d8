// The collection_examples table: saved example responses of a request item.
//
// Examples are not part of their request's version: storing or deleting one raises
// nothing. `headers` is a JSON list of {key, value}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace velmora::backend::store {

struct ExampleRow {
  std::int64_t id = 0;
  std::int64_t item_id = 0;
  std::string name;
  std::optional<std::int64_t> status;
  std::string content_type;
  std::string headers;  // JSON text
  std::string body;
};

struct NewExample {
  std::string name;
  std::optional<std::int64_t> status;
  std::string content_type;
  std::string headers = "[]";
  std::string body;
};

// An example with the item and workspace it belongs to.
struct ExampleOwner {
  ExampleRow example;
  std::int64_t workspace_id = 0;
};

// The item's examples in the order they were saved.
std::vector<ExampleRow> examples_of_item(Connection& db, std::int64_t item_id);

// Every example of the collection's items, by item, then in the order they were saved.
std::vector<ExampleRow> examples_of_collection(Connection& db, std::int64_t collection_id);

std::optional<ExampleOwner> find_example(Connection& db, std::int64_t id);

// Adds the example to the item; returns its id.
std::int64_t insert_example(Connection& db, std::int64_t item_id, const NewExample& example, std::int64_t user_id,
                            std::int64_t now);

void delete_example(Connection& db, std::int64_t id);

}  // namespace velmora::backend::store
