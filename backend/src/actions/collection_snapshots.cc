#include "actions/collection_snapshots.h"

namespace velmora::backend {

namespace {

// One per process, like the live channels that follow the same changes.
struct Generations {
  std::mutex mutex;
  std::unordered_map<std::int64_t, std::uint64_t> by_collection;
};

Generations& generations() {
  static Generations g;
  return g;
}

}  // namespace

std::uint64_t collection_generation(std::int64_t collection_id) {
  auto& g = generations();
  std::lock_guard lock(g.mutex);
  auto it = g.by_collection.find(collection_id);
  return it == g.by_collection.end() ? 0 : it->second;
}

void raise_collection_generation(std::int64_t collection_id) {
  auto& g = generations();
  std::lock_guard lock(g.mutex);
  ++g.by_collection[collection_id];
}

}  // namespace velmora::backend
