/*
 * Counts changes per collection and per workspace, so that a kept result can be matched to the
 * state it was made from. The counts live in memory behind a mutex and start again with the
 * process.
 */
#include "actions/collection_snapshots.h"

namespace velmora::backend {

namespace {

// One per process, like the live channels that follow the same changes.
struct Generations {
  std::mutex mutex;
  std::unordered_map<std::int64_t, std::uint64_t> by_id;

  std::uint64_t of(std::int64_t id) {
    std::lock_guard lock(mutex);
    auto it = by_id.find(id);
    // An id never raised reads as 0 and is not added to the map.
    return it == by_id.end() ? 0 : it->second;
  }

  void raise(std::int64_t id) {
    std::lock_guard lock(mutex);
    ++by_id[id];
  }
};

// Collections and workspaces have separate counters, so equal ids do not mix.
Generations& collections() {
  static Generations g;
  return g;
}

Generations& workspaces() {
  static Generations g;
  return g;
}

}  // namespace

std::uint64_t collection_generation(std::int64_t collection_id) { return collections().of(collection_id); }

void raise_collection_generation(std::int64_t collection_id) { collections().raise(collection_id); }

std::uint64_t workspace_generation(std::int64_t workspace_id) { return workspaces().of(workspace_id); }

void raise_workspace_generation(std::int64_t workspace_id) { workspaces().raise(workspace_id); }

}  // namespace velmora::backend
