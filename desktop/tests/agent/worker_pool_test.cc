// The agent's workers: the pool on its own, and the agent serving slow sends against a real
// loopback target that holds each request until the test opens its gate.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/routes.h"
#include "agent/worker_pool.h"
#include "support/test_server.h"
#include "test_support.h"

namespace velmora::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::parse_reply;
using testing::round_trip;

// Holds whoever enters until it is opened; counts who has entered.
class Gate {
 public:
  void enter() {
    std::unique_lock lock(m_mutex);
    ++m_entered;
    // One condition variable serves both those held at the gate and the test waiting for the
    // count, so every change wakes all of them; notify_one could wake the wrong one.
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  // True once `count` have entered, within ten seconds.
  bool wait_for_entered(int count) {
    std::unique_lock lock(m_mutex);
    // The time limit turns a worker that never starts into a failed check instead of a hang.
    return m_changed.wait_for(lock, 10s, [&] { return m_entered >= count; });
  }
  void open() {
    std::lock_guard lock(m_mutex);
    // Stays open for good: later callers are still counted but pass straight through.
    m_open = true;
    m_changed.notify_all();
  }
  int entered() {
    std::lock_guard lock(m_mutex);
    return m_entered;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_entered = 0;
  bool m_open = false;
};

// Counts the ends of the threads that armed it: a thread-local object reports when its
// thread ends.
class ThreadEnds {
 public:
  // The first use of t_watch in a thread creates that thread's object, whose destructor then runs
  // at the thread's end. The shared pointer keeps the counter alive for a worker that outlives the
  // test.
  static void arm(const std::shared_ptr<ThreadEnds>& ends) { t_watch.ends = ends; }
  // True once `count` armed threads have ended, within ten seconds.
  bool wait_for(int count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_ended >= count; });
  }
  int ended() {
    std::lock_guard lock(m_mutex);
    return m_ended;
  }

 private:
  struct Watch {
    std::shared_ptr<ThreadEnds> ends;
    ~Watch() {
      if (!ends) return;
      // Released at the end of the destructor's body, before the member ends is destroyed, so the
      // mutex is never freed while locked even if this was the last reference.
      std::lock_guard lock(ends->m_mutex);
      ++ends->m_ended;
      ends->m_changed.notify_all();
    }
  };
  // One object per thread, so a thread armed by several jobs is still counted once.
  static inline thread_local Watch t_watch;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_ended = 0;
};

TEST(WorkerPool, GrowsToItsCapRefusesBeyondAndReusesItsWorkers) {
  WorkerPool pool(PoolSize{1, 3, 30s});
  Gate gate;
  std::mutex mutex;
  std::set<std::thread::id> ids;
  const auto job = [&] {
    {
      // The id is stored before the job enters the gate, and this lock is released first so the
      // other jobs can get in. Once three have entered, all ids are in the set and the test can
      // read it without the lock.
      std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
    }
    gate.enter();
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit(job)) << i;
  ASSERT_TRUE(gate.wait_for_entered(3));
  bool ran = false;
  // With all three workers held, submit must refuse at once. The last check of the test shows that
  // the refused job was not queued for later either.
  EXPECT_FALSE(pool.submit([&ran] { ran = true; })) << "a fourth worker above the cap";
  EXPECT_EQ(ids.size(), 3u);
  gate.open();

  // Once the burst is over, later jobs run on the same three threads, one after another.
  for (int i = 0; i < 20; ++i) {
    // Waiting for each id keeps the jobs one after another. submit may still be refused while the
    // workers are coming back from their last job, hence the retry.
    std::promise<std::thread::id> where;
    while (!pool.submit([&where] { where.set_value(std::this_thread::get_id()); })) std::this_thread::yield();
    const std::thread::id id = where.get_future().get();
    EXPECT_TRUE(ids.contains(id)) << i;
  }
  EXPECT_FALSE(ran);
}

TEST(WorkerPool, AJobThatThrowsEndsNeitherItsWorkerNorTheProgram) {
  // With a cap of one, the second job can run only on the worker that met the exception or on a
  // replacement for it.
  WorkerPool pool(PoolSize{1, 1, 30s});
  std::promise<std::thread::id> first;
  ASSERT_TRUE(pool.submit([&first] {
    // Set before the throw, so the test may go on while the worker is still handling the
    // exception; the second submit therefore retries.
    first.set_value(std::this_thread::get_id());
    throw std::runtime_error("job failed");
  }));
  const std::thread::id id = first.get_future().get();
  std::promise<std::thread::id> second;
  while (!pool.submit([&second] { second.set_value(std::this_thread::get_id()); })) std::this_thread::yield();
  EXPECT_EQ(second.get_future().get(), id);
}

TEST(WorkerPool, WorkersAboveTheResidentCountEndWhenIdle) {
  // One resident worker and a cap of four with a short idle time: 4 - 1 = 3 workers should end
  // soon after the gate opens.
  WorkerPool pool(PoolSize{1, 4, 20ms});
  Gate gate;
  const auto ends = std::make_shared<ThreadEnds>();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.submit([&gate, ends] {
      ThreadEnds::arm(ends);
      gate.enter();
    }));
  }
  ASSERT_TRUE(gate.wait_for_entered(4));
  EXPECT_EQ(ends->ended(), 0);
  gate.open();
  EXPECT_TRUE(ends->wait_for(3)) << ends->ended() << " of the three workers above the resident one ended";
  // The resident worker is still there for the next job.
  std::promise<void> ran;
  ASSERT_TRUE(pool.submit([&ran] { ran.set_value(); }));
  ran.get_future().get();
  // Still three: the job ran without a fourth thread having ended, so the resident worker
  // outlasted the idle time.
  EXPECT_EQ(ends->ended(), 3);
}

TEST(WorkerPool, DroppingItLeavesBusyWorkersToFinishTheirJobs) {
  auto pool = std::make_unique<WorkerPool>(PoolSize{2, 2, 30s});
  Gate gate;
  const auto ends = std::make_shared<ThreadEnds>();
  std::promise<int> done[2];
  for (int i = 0; i < 2; ++i) {
    // The gate and the promises are captured by reference, so the test must not return before both
    // jobs are done; the counter is shared and may outlive it.
    ASSERT_TRUE(pool->submit([&gate, &done, ends, i] {
      ThreadEnds::arm(ends);
      gate.enter();
      done[i].set_value(i);
    }));
  }
  ASSERT_TRUE(gate.wait_for_entered(2));
  // Dropping does not wait for the busy workers.
  auto dropped = std::async(std::launch::async, [&pool] { pool.reset(); });
  ASSERT_EQ(dropped.wait_for(10s), std::future_status::ready);
  // Both workers are still held at the gate, so the drop neither waited for them nor ended them.
  EXPECT_EQ(ends->ended(), 0);
  gate.open();
  EXPECT_EQ(done[0].get_future().get(), 0);
  EXPECT_EQ(done[1].get_future().get(), 1);
  // The ten-second wait is shorter than the idle time of 30 seconds, so the workers must end
  // because the pool is gone, not because they were idle.
  EXPECT_TRUE(ends->wait_for(2)) << ends->ended() << " of two workers ended after their jobs";
}

TEST(MachinePoolSize, KeepsOneWorkerPerCoreAndCapsTheBurst) {
  const PoolSize size = machine_pool_size();
  // hardware_concurrency may return 0 when the count is unknown, which still has to give one
  // worker. Eight cores give 8, and 200 would give 128.
  EXPECT_EQ(size.resident, std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 128));
  EXPECT_EQ(size.cap, 128u);
  EXPECT_EQ(size.idle, 30s);
}

// A target whose /held holds every request at the gate; the agent has two workers at most.
class BusyAgent : public ::testing::Test {
 protected:
  BusyAgent() {
    m_target.routes().Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      m_gate.enter();
      res.set_content("opened", "text/plain");
    });
    m_target.routes().Get(
        "/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    m_target.start();
    // One resident worker and room for one more: two held sends use up the pool.
    m_port = testing::start_test_agent(AgentServing{handle_agent_request, answer_at_once, PoolSize{1, 2, 30s}});
  }
  // Requests still held must be let go before the target is destroyed, which also happens when a
  // test stops early.
  ~BusyAgent() override { m_gate.open(); }

  std::string send(const std::string& path) {
    const std::string body = json{{"method", "GET"}, {"url", m_target.url(path)}, {"body", {{"mode", "none"}}}}.dump();
    return round_trip(m_port,
                      "POST /send HTTP/1.1\r\nOrigin: http://localhost:4200\r\nX-Velmora-Agent: 1\r\n"
                      "Content-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }

  // Declared before the target, so it is destroyed after it: the /held handlers use the gate for
  // as long as the target exists.
  Gate m_gate;
  velmora::testing::TestServer m_target{velmora::testing::TestServer::Scheme::Http};
  std::uint16_t m_port = 0;
};

TEST_F(BusyAgent, GrowsToItsCapAnswers503BeyondAndStillAnswersHealthAndPreflights) {
  std::vector<std::future<std::string>> held;
  // Each send blocks its own thread until the gate opens. The client gives up after five silent
  // seconds, so the checks up to the opening must take less than that.
  for (int i = 0; i < 2; ++i) held.push_back(std::async(std::launch::async, [this] { return send("/held"); }));
  ASSERT_TRUE(m_gate.wait_for_entered(2)) << "the second worker did not start";

  const testing::ParsedReply busy = parse_reply(send("/hello"));
  EXPECT_EQ(busy.status_line, "HTTP/1.1 503 Service Unavailable");
  // The refusal carries the CORS header too; without it a browser would hide the 503 and its
  // message from the page.
  EXPECT_EQ(busy.header("Access-Control-Allow-Origin"), "http://localhost:4200");
  EXPECT_EQ(busy.header("Content-Type"), "application/json");
  EXPECT_EQ(busy.body, R"({"error":"The local agent is busy with too many requests; try again shortly."})");

  struct Case {
    const char* name;
    const char* request;
    const char* want_status;
    const char* want_body;
  };
  // These must be answered while both workers are held, so none of them may need a worker. The
  // last row shows that a /send without the agent header is turned down before it takes one.
  const Case quick[] = {
      {"health", "GET /health HTTP/1.1\r\nOrigin: http://localhost:4200\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK", R"({"app":"Velmora Desktop","version":"1.0.0"})"},
      {"preflight",
       "OPTIONS /send HTTP/1.1\r\nOrigin: http://localhost:4200\r\nAccess-Control-Request-Method: POST\r\n"
       "Connection: close\r\n\r\n",
       "HTTP/1.1 204 No Content", ""},
      {"refused origin", "GET /health HTTP/1.1\r\nOrigin: http://localhost:4201\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 403 Forbidden", R"({"error":"This origin may not use the Velmora agent."})"},
      {"no agent header",
       "POST /send HTTP/1.1\r\nOrigin: http://localhost:4200\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
       "HTTP/1.1 400 Bad Request", R"({"error":"Missing X-Velmora-Agent header."})"},
  };
  for (const Case& c : quick) {
    SCOPED_TRACE(c.name);
    const testing::ParsedReply reply = parse_reply(round_trip(m_port, c.request));
    EXPECT_EQ(reply.status_line, c.want_status);
    EXPECT_EQ(reply.body, c.want_body);
  }
  EXPECT_EQ(m_gate.entered(), 2) << "a refused send reached the target";

  m_gate.open();
  for (auto& reply : held) {
    // The agent wraps the target's answer in JSON; "opened" is sent only after the gate, so both
    // sends waited and then completed normally.
    EXPECT_EQ(json::parse(parse_reply(reply.get()).body)["response"]["body"], "opened");
  }
  // The workers are free again.
  EXPECT_EQ(json::parse(parse_reply(send("/hello")).body)["response"]["body"], "hello");
}

}  // namespace
}  // namespace velmora::agent
