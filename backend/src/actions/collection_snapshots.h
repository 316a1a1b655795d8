// Values made from stored records (a collection's public record and mock routes, a
// workspace's collection list), kept in memory until what they were made from changes.
//
// Every action that changes a collection, its items or examples, its publication or the
// variables its page shows raises the collection's generation (publish_docs_change and its
// kin in docs_events.h); every change published on a workspace's channel raises the
// workspace's (publish_change in workspace_events.h), and so does the deletion of a
// collection for the workspaces that hold forks of it. A kept value made at an older
// generation is made again on the next read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora::backend {

// The collection's generation: raised by every change, never lowered.
std::uint64_t collection_generation(std::int64_t collection_id);

// Marks every value kept for the collection as out of date.
void raise_collection_generation(std::int64_t collection_id);

// The workspace's generation: raised by every change to what its collection list shows.
std::uint64_t workspace_generation(std::int64_t workspace_id);

// Marks every value kept for the workspace as out of date.
void raise_workspace_generation(std::int64_t workspace_id);

// One kind of value per id, at that id's `Generation`. Readers that miss at once wait for
// the one that makes the value (after a change every open page asks again). A value made
// while a change lands is handed out but not kept, so a reader never keeps what the change
// made stale. With a budget, the values kept weigh at most that many bytes together (by
// `weight`): the least recently read go first.
template <class T, std::uint64_t (*Generation)(std::int64_t)>
class Snapshots {
 public:
  Snapshots() = default;
  Snapshots(std::size_t budget, std::function<std::size_t(const T&)> weight)
      : m_budget(budget), m_weight(std::move(weight)) {}

  // The value last kept for the id, whatever its generation, or null.
  std::shared_ptr<const T> last(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_kept.find(id);
    return it == m_kept.end() ? nullptr : it->second.value;
  }

  std::shared_ptr<const T> get(std::int64_t id, const std::function<T()>& make) {
    std::unique_lock lock(m_mutex);
    std::uint64_t generation = 0;
    for (;;) {
      generation = Generation(id);
      auto it = m_kept.find(id);
      if (it != m_kept.end() && it->second.generation == generation) {
        it->second.read = ++m_reads;
        return it->second.value;
      }
      auto making = m_making.find(id);
      if (making == m_making.end() || making->second != generation) break;
      m_made.wait(lock);
    }
    m_making[id] = generation;
    lock.unlock();
    std::shared_ptr<const T> value;
    try {
      value = std::make_shared<const T>(make());
    } catch (...) {
      done_making(id, generation, nullptr);
      throw;
    }
    done_making(id, generation, value);
    return value;
  }

 private:
  struct Kept {
    std::uint64_t generation = 0;
    std::shared_ptr<const T> value;
    std::size_t weight = 0;
    std::uint64_t read = 0;
  };

  void done_making(std::int64_t id, std::uint64_t generation, const std::shared_ptr<const T>& value) {
    const std::size_t weight = value && m_weight ? m_weight(*value) : 0;
    {
      std::lock_guard lock(m_mutex);
      auto making = m_making.find(id);
      if (making != m_making.end() && making->second == generation) m_making.erase(making);
      if (value && Generation(id) == generation && (m_budget == 0 || weight <= m_budget))
        keep(id, generation, value, weight);
    }
    m_made.notify_all();
  }

  // With m_mutex held.
  void keep(std::int64_t id, std::uint64_t generation, const std::shared_ptr<const T>& value, std::size_t weight) {
    auto& kept = m_kept[id];
    m_weighed -= kept.weight;
    kept = {generation, value, weight, ++m_reads};
    m_weighed += weight;
    while (m_budget != 0 && m_weighed > m_budget) {
      auto oldest = m_kept.begin();
      for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->second.read < oldest->second.read) oldest = it;
      }
      m_weighed -= oldest->second.weight;
      m_kept.erase(oldest);
    }
  }

  const std::size_t m_budget = 0;
  const std::function<std::size_t(const T&)> m_weight;
  std::mutex m_mutex;
  std::condition_variable m_made;
  std::unordered_map<std::int64_t, Kept> m_kept;
  std::unordered_map<std::int64_t, std::uint64_t> m_making;  // id -> the generation being made
  std::size_t m_weighed = 0;
  std::uint64_t m_reads = 0;
};

template <class T>
using CollectionSnapshots = Snapshots<T, collection_generation>;

template <class T>
using WorkspaceSnapshots = Snapshots<T, workspace_generation>;

}  // namespace velmora::backend
