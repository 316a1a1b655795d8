/*
 * Creates collections and items through the server's actions as a given user, and turns the flat
 * item list it sends back into indented lines a test can compare. The create helpers return the
 * new id, which the next call takes as its collection or parent; a refusal records a test failure
 * and returns 0.
 */
#include "support/collection_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace velmora::backend::testing {

std::int64_t new_collection(const BackendProcess& server, const TestUser& user, std::int64_t workspace_id,
                            const std::string& name) {
  auto reply = server.post("collection_store", {{"workspace_id", workspace_id}, {"name", name}}, user.token);
  EXPECT_EQ(reply.status, 200) << reply.raw;
  return reply.status == 200 ? reply.body["data"]["id"].get<std::int64_t>() : 0;
}

std::int64_t new_item(const BackendProcess& server, const TestUser& user, std::int64_t collection_id,
                      std::int64_t parent_id, const std::string& type, const std::string& name) {
  nlohmann::json body = {{"collection_id", collection_id},
                         {"parent_id", parent_id ? nlohmann::json(parent_id) : nlohmann::json(nullptr)},
                         {"type", type},
                         {"name", name}};
  if (type == "request") body["request"] = {{"method", "GET"}, {"url", "https://example.com/" + name}};
  auto reply = server.post("collection_item_store", body, user.token);
  EXPECT_EQ(reply.status, 200) << reply.raw;
  return reply.status == 200 ? reply.body["data"]["id"].get<std::int64_t>() : 0;
}

std::vector<std::string> drawn_tree(const BackendProcess& server, const TestUser& user, std::int64_t workspace_id) {
  auto reply = server.post("collection_list", {{"workspace_id", workspace_id}}, user.token);
  EXPECT_EQ(reply.status, 200) << reply.raw;
  const auto& data = reply.body["data"];
  // (collection, parent) -> items in list order; parent 0 is the top level.
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<nlohmann::json>> groups;
  for (const auto& item : data["items"]) {
    std::int64_t parent = item["parent_id"].is_null() ? 0 : item["parent_id"].get<std::int64_t>();
    groups[{item["collection_id"].get<std::int64_t>(), parent}].push_back(item);
  }
  std::vector<std::string> lines;
  // A std::function rather than auto, because the lambda calls itself by name.
  std::function<void(std::int64_t, std::int64_t, int)> add = [&](std::int64_t collection, std::int64_t parent,
                                                                 int depth) {
    // Looking up an empty folder inserts an empty group; std::map keeps references valid on
    // insertion, so the outer loops over other groups carry on undisturbed.
    for (const auto& item : groups[{collection, parent}]) {
      lines.push_back(std::string(2 * depth, ' ') + item["name"].get<std::string>());
      if (item["type"] == "folder") add(collection, item["id"].get<std::int64_t>(), depth + 1);
    }
  };
  for (const auto& collection : data["collections"]) {
    lines.push_back(collection["name"].get<std::string>());
    // Items start at depth 1, two spaces in; an item inside a top-level folder gets four. Items
    // whose parent is not reached from the top level are not drawn.
    add(collection["id"].get<std::int64_t>(), 0, 1);
  }
  return lines;
}

}  // namespace velmora::backend::testing
