#include "httpd/event_loops.h"

#include <algorithm>
#include <iostream>

namespace velmora::backend::httpd {

namespace {

// How long a spare waits for work on the loop it joined before it looks again whether it
// is still needed there.
constexpr std::chrono::milliseconds kSpareLook{10};

EventLoops::Clock::rep now_count() {
  return std::max<EventLoops::Clock::rep>(1, EventLoops::Clock::now().time_since_epoch().count());
}

// Runs one step of a loop's work; a handler that lets something escape is reported, and the
// loop goes on with its other connections.
template <class Step>
void guarded(Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    std::cerr << "velmora-backend: an I/O thread caught: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "velmora-backend: an I/O thread caught an unknown exception\n";
  }
}

}  // namespace

EventLoops::InAction::InAction(Loop& loop) : m_loop(loop) {
  // The thread that takes a loop's last free thread marks it full.
  if (m_loop.m_in_action.fetch_add(1) + 1 >= m_loop.m_threads.load()) m_loop.m_full_since.store(now_count());
  if (m_loop.m_owner->m_watcher_asleep.load()) m_loop.m_owner->wake_watcher();
}

EventLoops::InAction::~InAction() {
  m_loop.m_in_action.fetch_sub(1);
  m_loop.m_full_since.store(0);
}

EventLoops::EventLoops(std::size_t loops, std::size_t spares) : m_max_spares(spares) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, loops); ++i) {
    m_loops.push_back(std::make_unique<Loop>());
    m_loops.back()->m_owner = this;
    m_guards.push_back(boost::asio::make_work_guard(m_loops.back()->m_io));
  }
}

EventLoops::~EventLoops() {
  stop();
  join();
}

EventLoops::Loop& EventLoops::next() { return *m_loops[m_next.fetch_add(1) % m_loops.size()]; }

void EventLoops::start() {
  std::lock_guard lock(m_mutex);
  for (auto& loop : m_loops) {
    // Counted before the thread runs, so the first action already sees its loop's thread.
    loop->m_threads.fetch_add(1);
    m_threads.emplace_back([this, l = loop.get()] { run_loop(*l); });
  }
  m_threads.emplace_back([this] { watch(); });
}

void EventLoops::finish() {
  {
    std::lock_guard lock(m_mutex);
    m_ending = true;
    m_guards.clear();
  }
  m_spare_wanted.notify_all();
  m_watcher_wanted.notify_all();
}

void EventLoops::stop() {
  finish();
  for (auto& loop : m_loops) loop->m_io.stop();
}

void EventLoops::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    threads.swap(m_threads);
  }
  for (auto& thread : threads) thread.join();
  // Spares are only started by the watcher, which has ended by now.
  for (auto& spare : m_spares) spare.join();
  m_spares.clear();
}

void EventLoops::run_loop(Loop& loop) {
  for (bool done = false; !done;)
    guarded([&] {
      loop.m_io.run();
      done = true;
    });
  loop.m_threads.fetch_sub(1);
}

void EventLoops::run_spare(Loop* loop) {
  std::unique_lock lock(m_mutex);
  while (loop) {
    lock.unlock();
    // Stays while no other thread of the loop is free (itself aside), or until the loop ends.
    while (!loop->m_io.stopped()) {
      guarded([&] { loop->m_io.run_one_for(kSpareLook); });
      if (loop->m_threads.load() - loop->m_in_action.load() >= 2) break;
    }
    loop->m_threads.fetch_sub(1);
    lock.lock();
    loop = nullptr;
    ++m_idle_spares;
    m_spare_wanted.wait(lock, [&] { return m_ending || !m_rescues.empty(); });
    --m_idle_spares;
    if (m_ending) return;
    loop = m_rescues.front();
    m_rescues.pop_front();
  }
}

bool EventLoops::send_spare(Loop& loop) {
  // Counted now, so the loop is not seen as full again before the spare arrives.
  loop.m_threads.fetch_add(1);
  if (m_idle_spares > m_rescues.size()) {
    m_rescues.push_back(&loop);
    m_spare_wanted.notify_one();
    return true;
  }
  if (m_spares.size() < m_max_spares) {
    m_spares.emplace_back([this, l = &loop] { run_spare(l); });
    return true;
  }
  loop.m_threads.fetch_sub(1);
  return false;
}

void EventLoops::wake_watcher() {
  std::lock_guard lock(m_mutex);
  if (!m_watcher_asleep.exchange(false)) return;
  m_watcher_wanted.notify_one();
}

void EventLoops::watch() {
  const auto rescue_after = std::chrono::duration_cast<Clock::duration>(kRescueAfter).count();
  const auto any_in_action = [&] {
    return std::any_of(m_loops.begin(), m_loops.end(), [](const auto& loop) { return loop->m_in_action.load() > 0; });
  };
  std::unique_lock lock(m_mutex);
  while (!m_ending) {
    // Asleep is said before the loops are looked at: an action that begins meanwhile is
    // either seen here or sees the watcher asleep and wakes it.
    m_watcher_asleep.store(true);
    if (!any_in_action()) {
      m_watcher_wanted.wait(lock, [&] { return m_ending || !m_watcher_asleep.load(); });
      continue;
    }
    m_watcher_asleep.store(false);
    m_watcher_wanted.wait_for(lock, kRescueAfter);
    if (m_ending) break;
    const auto now = Clock::now().time_since_epoch().count();
    for (auto& loop : m_loops) {
      const auto since = loop->m_full_since.load();
      if (since == 0 || now - since < rescue_after) continue;
      if (loop->m_in_action.load() < loop->m_threads.load()) continue;
      if (!send_spare(*loop)) break;
      loop->m_full_since.store(0);
    }
  }
}

}  // namespace velmora::backend::httpd
