#include "db/write_groups.h"

#include <algorithm>

namespace velmora::backend {

namespace {

// Writes one transaction holds at most, so a long queue still commits in steps.
constexpr std::size_t kMaxGroup = 64;

}  // namespace

WriteGroups::~WriteGroups() {
  std::lock_guard writer(m_write_lock);
  m_writer.reset();
}

void WriteGroups::run(const std::function<void(Connection&)>& work) {
  Pending mine{&work};
  {
    std::unique_lock lock(m_mutex);
    m_queue.push_back(&mine);
    while (!mine.done) {
      if (m_leading) {
        mine.woken.wait(lock);
      } else {
        lead(lock);
      }
    }
  }
  if (mine.error) std::rethrow_exception(mine.error);
}

void WriteGroups::lead(std::unique_lock<std::mutex>& lock) {
  m_leading = true;
  const auto size = std::min(m_queue.size(), kMaxGroup);
  std::deque<Pending*> group(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(size));
  m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(size));
  lock.unlock();
  commit(group);
  lock.lock();
  m_leading = false;
  // Woken with the mutex held: a pending write lives on its caller's stack, and its caller
  // cannot see it done and return before the mutex is let go.
  for (Pending* pending : group) {
    pending->done = true;
    pending->woken.notify_one();
  }
  if (!m_queue.empty()) m_queue.front()->woken.notify_one();
}

void WriteGroups::commit(const std::deque<Pending*>& group) {
  std::lock_guard writer(m_write_lock);
  try {
    if (!m_writer) m_writer = std::make_unique<Connection>(m_path, m_write_lock);
    Connection& db = *m_writer;
    db.prepare("BEGIN IMMEDIATE").run();
    for (Pending* pending : group) {
      db.prepare("SAVEPOINT grouped_write").run();
      try {
        (*pending->work)(db);
      } catch (...) {
        pending->error = std::current_exception();
        db.prepare("ROLLBACK TO grouped_write").run();
      }
      db.prepare("RELEASE grouped_write").run();
    }
    db.prepare("COMMIT").run();
  } catch (...) {
    // The group did not commit (SQLite may have rolled it back already): none of it is kept.
    auto error = std::current_exception();
    if (m_writer) {
      try {
        m_writer->prepare("ROLLBACK").run();
      } catch (...) {
        // No transaction was left open to roll back.
      }
    }
    for (Pending* pending : group) {
      if (!pending->error) pending->error = error;
    }
  }
}

}  // namespace velmora::backend
