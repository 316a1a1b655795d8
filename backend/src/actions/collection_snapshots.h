// Values made from a collection's stored tree (its public record, its mock routes), kept in
// memory until the collection changes. Every action that changes a collection, its items or
// examples, its publication or the variables its page shows raises the collection's
// generation (publish_docs_change and its kin in docs_events.h); a kept value made at an
// older generation is made again on the next read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace velmora::backend {

// The collection's generation: raised by every change, never lowered.
std::uint64_t collection_generation(std::int64_t collection_id);

// Marks every value kept for the collection as out of date.
void raise_collection_generation(std::int64_t collection_id);

// One kind of value per collection. A value made while a change lands is handed out but not
// kept, so a reader never keeps what the change made stale.
template <class T>
class CollectionSnapshots {
 public:
  std::shared_ptr<const T> get(std::int64_t collection_id, const std::function<T()>& make) {
    const std::uint64_t generation = collection_generation(collection_id);
    {
      std::lock_guard lock(m_mutex);
      auto it = m_kept.find(collection_id);
      if (it != m_kept.end() && it->second.generation == generation) return it->second.value;
    }
    auto value = std::make_shared<const T>(make());
    if (collection_generation(collection_id) == generation) {
      std::lock_guard lock(m_mutex);
      m_kept[collection_id] = {generation, value};
    }
    return value;
  }

 private:
  struct Kept {
    std::uint64_t generation = 0;
    std::shared_ptr<const T> value;
  };
  std::mutex m_mutex;
  std::unordered_map<std::int64_t, Kept> m_kept;
};

}  // namespace velmora::backend
