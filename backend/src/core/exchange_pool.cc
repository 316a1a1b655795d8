#include "core/exchange_pool.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace velmora::backend {

namespace {

// How long the pool's end waits for work under way before leaving it to end alone.
constexpr std::chrono::seconds kStopGrace{2};

}  // namespace

struct ExchangePool::Core {
  std::size_t max_total;
  std::size_t max_per_user;

  // The places, on a lock of their own: a place may be let go while `mutex` is held
  // (by a `done` dropped in stop()).
  mutable std::mutex places;
  std::size_t total = 0;
  std::unordered_map<std::int64_t, std::size_t> per_user;

  std::mutex mutex;  // guards what follows
  std::condition_variable ended;
  std::list<std::function<void()>> dones;  // of the calls in flight; an empty one was dropped
  std::size_t threads = 0;
  bool stopped = false;

  void release(std::int64_t user) {
    std::lock_guard lock(places);
    --total;
    auto entry = per_user.find(user);
    if (entry != per_user.end() && --entry->second == 0) per_user.erase(entry);
  }
};

struct ExchangePool::Place {
  Place(std::shared_ptr<Core> c, std::int64_t u) : core(std::move(c)), user(u) {}
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() { core->release(user); }

  std::shared_ptr<Core> core;
  std::int64_t user;
};

ExchangePool::ExchangePool(std::size_t max_total, std::size_t max_per_user)
    : m_core(std::make_shared<Core>()), m_max_per_user(max_per_user) {
  m_core->max_total = max_total;
  m_core->max_per_user = max_per_user;
}

ExchangePool::~ExchangePool() {
  stop();
  std::unique_lock lock(m_core->mutex);
  m_core->ended.wait_for(lock, kStopGrace, [&] { return m_core->threads == 0; });
}

std::variant<ExchangePool::Ticket, ExchangePool::Full> ExchangePool::reserve(std::int64_t user) {
  {
    std::lock_guard lock(m_core->places);
    auto& mine = m_core->per_user[user];
    if (mine >= m_core->max_per_user || m_core->total >= m_core->max_total) {
      bool user_full = mine >= m_core->max_per_user;
      if (mine == 0) m_core->per_user.erase(user);
      return user_full ? Full::User : Full::Pool;
    }
    ++mine;
    ++m_core->total;
  }
  return std::make_shared<Place>(m_core, user);
}

void ExchangePool::run(Ticket ticket, std::function<void()> work, std::function<void()> done) {
  std::list<std::function<void()>>::iterator slot;
  {
    std::lock_guard lock(m_core->mutex);
    if (m_core->stopped) return;
    slot = m_core->dones.insert(m_core->dones.end(), std::move(done));
    ++m_core->threads;
  }
  auto finish = [core = m_core, slot] {
    std::lock_guard lock(core->mutex);
    // Called under the lock, so stop() cannot drop it halfway; done only hands on.
    if (*slot) (*slot)();
    core->dones.erase(slot);
    --core->threads;
    core->ended.notify_all();
  };
  try {
    std::thread([ticket = std::move(ticket), work = std::move(work), finish]() mutable {
      try {
        work();
      } catch (const std::exception& e) {
        std::cerr << "velmora-backend: a call to another host failed: " << e.what() << "\n";
      } catch (...) {
        std::cerr << "velmora-backend: a call to another host failed\n";
      }
      ticket.reset();
      finish();
    }).detach();
  } catch (const std::system_error& e) {
    std::cerr << "velmora-backend: no thread for a call to another host: " << e.what() << "\n";
    finish();
  }
}

void ExchangePool::stop() {
  std::list<std::function<void()>> dropped;
  std::lock_guard lock(m_core->mutex);
  m_core->stopped = true;
  for (auto& done : m_core->dones) {
    dropped.emplace_back(std::move(done));
    done = nullptr;
  }
  // `dropped` ends here, under the lock, before any late finish() could run one.
}

std::size_t ExchangePool::in_flight() const {
  std::lock_guard lock(m_core->places);
  return m_core->total;
}

}  // namespace velmora::backend
