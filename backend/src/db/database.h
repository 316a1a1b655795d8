// SQLite access for the backend: a pool of connections to one database file.
//
// Every connection runs in WAL mode with foreign keys on and a busy timeout, so the
// server's worker threads read concurrently and queue briefly for the single writer.
// Statements bind parameters only; no caller ever splices a value into SQL text.
// The SQL written outside this folder (store/) is standard SQL that PostgreSQL runs
// as well; what is SQLite's own (pragmas, BEGIN IMMEDIATE, the schema's column types
// and NOCASE collations) stays here, so another engine replaces only this folder.
// Failures of SQLite itself (I/O, a full disk, a damaged file, a lock held past the busy
// timeout) and a database that does not hold what it must are thrown as DatabaseError, the
// one exception of the backend's own: any statement can meet one and no caller can do
// other than give up its whole piece of work, so it travels to the three places that own
// that: the action router (503, the open transaction rolled back), the health check (which
// reports it) and a command of the program (its exit status).
//
// Each connection keeps the statements it has prepared (a bounded number), keyed by their
// SQL text: preparing is most of the cost of a short statement, and every action runs the
// same few again.
//
// Writes take one of two roads: a Transaction on the action's own connection, for a change
// of several steps with reads between them; or Database::write, for a short write that a
// burst of callers commits together on one writer connection (db/write_groups.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora::backend {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection;

// One prepared statement; parameters are bound by position, starting at 1. Made by
// Connection::prepare; when it ends, a kept statement is reset, its values unbound (so a
// large bound text is not held), and handed back to its connection for the next use.
class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::nullopt_t);
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<std::int64_t>& value);

  // Binds every argument in order from index 1.
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Makes the statement ready to run again, to be bound anew.
  Statement& reset();
  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows to its end; returns how many rows it changed.
  int run();
  // Runs an INSERT ... RETURNING id and gives the new row's id.
  std::int64_t run_for_id();
  // Steps through every row, turning each into a value with `read(const Statement&)`.
  template <class Read>
  auto collect(Read read) {
    std::vector<std::decay_t<std::invoke_result_t<Read&, const Statement&>>> rows;
    while (step()) rows.push_back(read(std::as_const(*this)));
    return rows;
  }

  std::int64_t int64(int column) const;
  std::string text(int column) const;
  // The column's text where SQLite holds it: valid until the next step, reset or the
  // statement's end, so rows can be written out without a copy each.
  std::string_view text_view(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::optional<std::int64_t> optional_int64(int column) const;
  bool is_null(int column) const;

 private:
  friend class Connection;
  // The kept statements of one SQL text that are not in use, and how many were made.
  struct Idle {
    std::vector<sqlite3_stmt*> stmts;
    std::size_t made = 0;
  };
  // `idle` is where the statement goes back to, or null for one that is not kept.
  Statement(sqlite3* db, sqlite3_stmt* stmt, Idle* idle) : m_db(db), m_stmt(stmt), m_idle(idle) {}

  sqlite3* m_db;
  sqlite3_stmt* m_stmt;
  Idle* m_idle;
};

class Connection {
 public:
  // `write_lock` is shared by every connection to the same file (see Transaction).
  Connection(const std::string& path, std::mutex& write_lock);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The statement for this SQL text: a kept one when one is idle, else a new one, kept
  // while the connection has room. The same text may be in use more than once at a time.
  Statement prepare(std::string_view sql);
  // Runs one or more statements without parameters (schema text, pragmas).
  void exec(const std::string& sql);
  std::mutex& write_lock() { return m_write_lock; }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  sqlite3* m_db = nullptr;
  std::mutex& m_write_lock;
  // Idle kept statements by SQL text; a vector's address stays put as the map grows.
  std::unordered_map<std::string, Statement::Idle, TextHash, std::equal_to<>> m_kept;
  std::size_t m_kept_count = 0;
};

// A write transaction: BEGIN IMMEDIATE takes the write lock up front, so a
// transaction never fails half-way on a lock upgrade. Rolled back unless committed.
// Writers of this process first queue on one mutex: SQLite's own busy handler polls
// with sleeps, which under load leaves the lock idle and stretches the slowest waits.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  std::unique_lock<std::mutex> m_writer;
  Connection& m_connection;
  bool m_done = false;
};

class Database;
class WriteGroups;

// A connection borrowed from the pool for the length of one action.
class ConnectionLease {
 public:
  ConnectionLease(Database& db, std::unique_ptr<Connection> connection);
  ~ConnectionLease();
  ConnectionLease(ConnectionLease&&) = default;
  Connection& operator*() { return *m_connection; }
  Connection* operator->() { return m_connection.get(); }

 private:
  Database* m_db;
  std::unique_ptr<Connection> m_connection;
};

class Database {
 public:
  explicit Database(std::string path);
  ~Database();
  ConnectionLease connect();

  // Runs a short write in a transaction shared with the writes of other threads that
  // arrive meanwhile (db/write_groups.h), on the one writer connection, and returns what
  // `work(Connection&)` returns once that transaction has committed. Rethrows what `work`
  // throws, its own part of the transaction rolled back.
  template <class Work>
  auto write(Work&& work) -> std::invoke_result_t<Work&, Connection&> {
    using Result = std::invoke_result_t<Work&, Connection&>;
    if constexpr (std::is_void_v<Result>) {
      run_write([&](Connection& db) { work(db); });
    } else {
      std::optional<Result> result;
      run_write([&](Connection& db) { result.emplace(work(db)); });
      return std::move(*result);
    }
  }

 private:
  friend class ConnectionLease;
  void give_back(std::unique_ptr<Connection> connection);
  void run_write(const std::function<void(Connection&)>& work);

  std::string m_path;
  std::mutex m_write_lock;
  std::unique_ptr<WriteGroups> m_groups;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Connection>> m_idle;
};

}  // namespace velmora::backend
