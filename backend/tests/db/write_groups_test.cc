// Writes committed in groups, on a real SQLite file: every write is in the file when its
// call returns, a write that throws takes only itself back, and nothing a caller was told
// of is lost when the process is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db/database.h"
#include "support/temp_folder.h"

namespace velmora::backend {
namespace {

class WriteGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = testing::make_temp_folder("velmora-write-groups");
    path = (m_root / "test.sqlite").string();
    Database db(path);
    db.connect()->exec("CREATE TABLE saves (id INTEGER PRIMARY KEY, writer INTEGER NOT NULL)");
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }

  // The rows as a connection of its own reads them.
  std::set<std::int64_t> saved() const {
    std::mutex lock;
    Connection reader(path, lock);
    auto stmt = reader.prepare("SELECT id FROM saves");
    std::set<std::int64_t> ids;
    while (stmt.step()) ids.insert(stmt.int64(0));
    return ids;
  }

  static void insert(Connection& db, std::int64_t id, std::int64_t writer) {
    db.prepare("INSERT INTO saves (id, writer) VALUES (?, ?)").bind_all(id, writer).run();
  }

  std::string path;

 private:
  std::filesystem::path m_root;
};

TEST_F(WriteGroupsTest, EveryWriteOfABurstIsInTheFileWhenItsCallReturns) {
  Database db(path);
  constexpr int kThreads = 16, kWrites = 100;
  std::atomic<int> missing{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      std::mutex lock;
      Connection reader(path, lock);
      for (int i = 0; i < kWrites; ++i) {
        const std::int64_t id = t * kWrites + i + 1;
        auto returned = db.write([&](Connection& w) {
          insert(w, id, t);
          return id;
        });
        // Read back at once through another connection: committed, not merely queued.
        auto found = reader.prepare("SELECT count(*) FROM saves WHERE id = ?");
        found.bind_all(returned);
        if (!found.step() || found.int64(0) != 1) ++missing;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(saved().size(), static_cast<std::size_t>(kThreads * kWrites));
}

TEST_F(WriteGroupsTest, AWriteThatThrowsIsTakenBackAloneAndItsCallerGetsTheError) {
  Database db(path);
  // The first write holds its group open until the others have queued behind it, so they
  // all go into the next group together.
  std::mutex m;
  std::condition_variable cv;
  bool running = false, release = false;
  std::thread first([&] {
    db.write([&](Connection& w) {
      insert(w, 1, 0);
      std::unique_lock lock(m);
      running = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return running; });
  }

  struct Outcome {
    std::int64_t id;
    bool throws;
    std::string error;
  };
  std::vector<Outcome> outcomes;
  for (std::int64_t id = 2; id <= 9; ++id) outcomes.push_back({id, id % 3 == 0, ""});
  std::vector<std::thread> others;
  for (auto& outcome : outcomes) {
    others.emplace_back([&] {
      try {
        db.write([&](Connection& w) {
          insert(w, outcome.id, 1);
          if (outcome.throws) throw std::runtime_error("refused " + std::to_string(outcome.id));
        });
      } catch (const std::exception& e) {
        outcome.error = e.what();
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  first.join();
  for (auto& other : others) other.join();

  std::set<std::int64_t> want = {1};
  for (const auto& outcome : outcomes) {
    SCOPED_TRACE(outcome.id);
    if (outcome.throws) {
      EXPECT_EQ(outcome.error, "refused " + std::to_string(outcome.id));
    } else {
      EXPECT_EQ(outcome.error, "");
      want.insert(outcome.id);
    }
  }
  EXPECT_EQ(saved(), want);
}

TEST_F(WriteGroupsTest, AWriteAloneThatThrowsLeavesNothingAndTheNextOneCommits) {
  Database db(path);
  db.write([&](Connection& w) { insert(w, 1, 0); });
  std::string error;
  try {
    db.write([&](Connection& w) {
      insert(w, 2, 0);
      insert(w, 3, 0);
      throw std::runtime_error("refused");
    });
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "refused");
  // A statement that fails inside the write is the caller's error too, and takes back only it.
  EXPECT_THROW(db.write([&](Connection& w) { insert(w, 1, 0); }), DatabaseError);
  db.write([&](Connection& w) { insert(w, 4, 0); });
  EXPECT_EQ(saved(), (std::set<std::int64_t>{1, 4}));
}

TEST_F(WriteGroupsTest, NoWriteACallerWasToldOfIsLostWhenTheProcessIsKilled) {
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Eight writers tell the parent each id as soon as its write returns; then the process
    // waits to be killed, so nothing after the last write can make it durable.
    close(acks[0]);
    Database db(path);
    std::mutex pipe_lock;
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
      writers.emplace_back([&, t] {
        for (std::int64_t id = t + 1; id <= 2000; id += 8) {
          db.write([&](Connection& w) { insert(w, id, t); });
          std::lock_guard lock(pipe_lock);
          if (write(acks[1], &id, sizeof id) != sizeof id) _exit(1);
        }
      });
    }
    for (auto& writer : writers) writer.join();
    pause();
    _exit(0);
  }
  close(acks[1]);
  std::set<std::int64_t> told;
  std::int64_t id = 0;
  while (told.size() < 2000 && read(acks[0], &id, sizeof id) == sizeof id) told.insert(id);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(acks[0]);

  ASSERT_EQ(told.size(), 2000u);
  auto kept = saved();
  std::vector<std::int64_t> lost;
  for (auto acked : told) {
    if (!kept.count(acked)) lost.push_back(acked);
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " acknowledged writes were lost, the first " << lost.front();
}

}  // namespace
}  // namespace velmora::backend
