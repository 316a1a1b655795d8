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
  auto mine = std::make_shared<Pending>(&work);
  {
    std::unique_lock lock(m_mutex);
    m_queue.push_back(mine);
    while (!mine->done) {
      if (m_leading) {
        mine->woken.wait(lock);
      } else {
        lead(lock);
      }
    }
  }
  if (mine->error) std::rethrow_exception(mine->error);
}

void WriteGroups::lead(std::unique_lock<std::mutex>& lock) {
  m_leading = true;
  const auto size = std::min(m_queue.size(), kMaxGroup);
  std::vector<std::shared_ptr<Pending>> group(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(size));
  m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(size));
  lock.unlock();
  commit(group);
  lock.lock();
  m_leading = false;
  for (const auto& pending : group) pending->done = true;
  auto next = m_queue.empty() ? nullptr : m_queue.front();
  // The wake-ups go out with the mutex let go, the next leader's first, so the next group
  // starts while the callers of this one are woken; the group's shares keep each pending
  // write alive until it has been woken, even when its caller has already returned.
  lock.unlock();
  if (next) next->woken.notify_one();
  for (const auto& pending : group) pending->woken.notify_one();
  lock.lock();
}

void WriteGroups::commit(const std::vector<std::shared_ptr<Pending>>& group) {
  std::lock_guard writer(m_write_lock);
  try {
    if (!m_writer) m_writer = std::make_unique<Connection>(m_path, m_write_lock);
    Connection& db = *m_writer;
    db.prepare("BEGIN IMMEDIATE").run();
    if (group.size() == 1) {
      // Alone in its transaction, a write needs no savepoint: what it throws rolls back all.
      try {
        (*group.front()->work)(db);
      } catch (...) {
        group.front()->error = std::current_exception();
        db.prepare("ROLLBACK").run();
        return;
      }
      db.prepare("COMMIT").run();
      return;
    }
    for (const auto& pending : group) {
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
    for (const auto& pending : group) {
      if (!pending->error) pending->error = error;
    }
  }
}

}  // namespace velmora::backend
