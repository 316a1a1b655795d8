// Short writes from many threads, committed together.
//
// Each write is a function run on the database's one writer connection inside a write
// transaction. Writes that arrive while a transaction is being made wait and go into the
// next one together, each in a savepoint of its own: a write that throws is rolled back
// alone and its caller gets the exception; the others still commit. Whoever finds no
// transaction under way makes the next one for everyone queued (flat combining), so a lone
// write runs on its caller's thread with nothing handed over, and a burst pays for one
// commit and one hand-over of the write lock per group instead of per write. The writer
// connection's page cache stays warm, since no other connection writes through it.
//
// A write returns only once the transaction holding it has committed: no write a caller was
// told of can be lost when the process is killed. Its function must be short and must not
// write through any other road (another group write or a Transaction: that deadlocks).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/database.h"

namespace velmora::backend {

class WriteGroups {
 public:
  // `write_lock` is the one every Transaction on the file takes; a group holds it too.
  WriteGroups(std::string path, std::mutex& write_lock) : m_path(std::move(path)), m_write_lock(write_lock) {}
  ~WriteGroups();
  WriteGroups(const WriteGroups&) = delete;
  WriteGroups& operator=(const WriteGroups&) = delete;

  // Runs `work` in the next group's transaction and returns once that has committed;
  // rethrows what `work` threw, or the DatabaseError that kept the group from committing.
  void run(const std::function<void(Connection&)>& work);

 private:
  struct Pending {
    explicit Pending(const std::function<void(Connection&)>* w) : work(w) {}
    const std::function<void(Connection&)>* work;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable woken;
  };

  // With `lock` held on entry and on return: takes the queue's front as a group and commits it.
  void lead(std::unique_lock<std::mutex>& lock);
  // Runs the group in one transaction; every failure ends up in the pending writes' errors.
  void commit(const std::vector<std::shared_ptr<Pending>>& group);

  std::string m_path;
  std::mutex& m_write_lock;
  std::unique_ptr<Connection> m_writer;  // opened on first use; only under m_write_lock

  std::mutex m_mutex;  // guards what follows
  std::deque<std::shared_ptr<Pending>> m_queue;
  bool m_leading = false;
};

}  // namespace velmora::backend
