// The action catalogue against the one list of action names both programs keep,
// common/fixtures/api-actions.json, which the web client's typed action map is pinned to as
// well: an action one program names and the other lacks fails here or there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>

#include "actions/catalogue.h"

namespace velmora::backend {
namespace {

std::set<std::string> shared_names() {
  std::ifstream in(std::string(VELMORA_COMMON_FIXTURES_DIR) + "/api-actions.json");
  EXPECT_TRUE(in) << "common/fixtures/api-actions.json";
  const auto list = nlohmann::json::parse(in, nullptr, false);
  std::set<std::string> names;
  if (list.is_array()) {
    for (const auto& name : list) names.insert(name.get<std::string>());
  }
  return names;
}

TEST(CatalogueTest, NamesEveryActionOfTheSharedListAndNoOther) {
  const std::set<std::string> shared = shared_names();
  ASSERT_FALSE(shared.empty());
  std::set<std::string> catalogue;
  for (const ActionEntry& entry : all_actions()) {
    EXPECT_TRUE(catalogue.insert(std::string(entry.name)).second) << "listed twice: " << entry.name;
    EXPECT_TRUE(shared.contains(std::string(entry.name))) << "not in the shared list: " << entry.name;
  }
  for (const std::string& name : shared) EXPECT_TRUE(catalogue.contains(name)) << "not in the catalogue: " << name;
}

}  // namespace
}  // namespace velmora::backend
