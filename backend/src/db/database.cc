/*
 * Runs SQL over pooled connections, each with its own cache of prepared statements. A caller
 * leases a connection, prepares a statement, binds and steps it; a kept statement returns to its
 * connection's cache when it ends, and the connection returns to the pool when the lease ends. So
 * a Statement must end before its lease, and a lease before the Database. Transactions queue on
 * the Database's m_write_lock, which is also handed to the write groups.
 */
#include "db/database.h"

#include "db/write_groups.h"

namespace velmora::backend {

namespace {

// Call it straight after the failed call: the next call on the same connection may replace the
// message.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Writers wait this long for the lock before SQLite gives up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 10000;

// Prepared statements one connection keeps for reuse: more than the backend has distinct
// SQL texts, so in practice each is prepared once per connection, and a bound on memory
// should SQL ever be made from varying text.
constexpr std::size_t kStatementsKeptPerConnection = 256;

}  // namespace

Statement::~Statement() {
  if (!m_idle) {
    sqlite3_finalize(m_stmt);
    return;
  }
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
  // Room for every statement of this text was reserved when it was made, so this never allocates.
  m_idle->stmts.push_back(m_stmt);
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) fail(m_db, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view need not outlive it.
  if (sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    fail(m_db, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) fail(m_db, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

Statement& Statement::reset() {
  // Bound values survive a reset; a bind on a statement that has been stepped to a row and not
  // reset fails.
  sqlite3_reset(m_stmt);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(m_db, "step");
}

int Statement::run() {
  while (step()) {
  }
  // After a statement other than INSERT, UPDATE or DELETE this is still the count of an earlier
  // one.
  return sqlite3_changes(m_db);
}

std::int64_t Statement::run_for_id() {
  if (!step()) throw DatabaseError("insert returned no id");
  // Read before run() steps on, since the row's columns are gone after the next step.
  std::int64_t id = int64(0);
  run();
  return id;
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string Statement::text(int column) const { return std::string(text_view(column)); }

std::string_view Statement::text_view(int column) const {
  // sqlite3_column_text comes first because it may convert the value, and the byte count must be
  // that of the converted text. SQL NULL gives an empty view.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

Connection::Connection(const std::string& path, std::mutex& write_lock) : m_write_lock(write_lock) {
  // Before SQLite's first use in the process: no counting of its memory, which takes one
  // lock for the whole process on every allocation of every connection.
  static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
  (void)configured;
  // NOMUTEX drops SQLite's own lock on the connection, so only one thread at a time may use it; a
  // lease gives it a single holder.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    throw DatabaseError("open " + path + ": " + why);
  }
  sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Connection::~Connection() {
  // sqlite3_close refuses to close while statements remain, so the kept ones are finalized first.
  for (auto& [sql, idle] : m_kept) {
    for (sqlite3_stmt* stmt : idle.stmts) sqlite3_finalize(stmt);
  }
  sqlite3_close(m_db);
}

Statement Connection::prepare(std::string_view sql) {
  auto it = m_kept.find(sql);
  if (it != m_kept.end() && !it->second.stmts.empty()) {
    sqlite3_stmt* stmt = it->second.stmts.back();
    it->second.stmts.pop_back();
    return Statement(m_db, stmt, &it->second);
  }
  const bool keep = m_kept_count < kStatementsKeptPerConnection;
  sqlite3_stmt* stmt = nullptr;
  const unsigned flags = keep ? SQLITE_PREPARE_PERSISTENT : 0;
  if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), flags, &stmt, nullptr) != SQLITE_OK) {
    fail(m_db, "prepare");
  }
  if (!keep) return Statement(m_db, stmt, nullptr);
  try {
    if (it == m_kept.end()) it = m_kept.emplace(std::string(sql), Statement::Idle{}).first;
    // Two statements of one text in use at once bring made to 2 and reserve room for 2, so both
    // can be handed back.
    it->second.stmts.reserve(++it->second.made);
  } catch (...) {
    sqlite3_finalize(stmt);
    throw;
  }
  // Never lowered: once 256 are kept, a text without an idle statement gets one that is finalized
  // after use.
  ++m_kept_count;
  return Statement(m_db, stmt, &it->second);
}

void Connection::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string why = message ? message : sqlite3_errmsg(m_db);
    sqlite3_free(message);
    throw DatabaseError("exec: " + why);
  }
}

// The mutex is taken before BEGIN and, being a member, released after the destructor's rollback.
// It is not recursive, so a thread must not open a second Transaction on the same database while
// this one lives.
Transaction::Transaction(Connection& connection) : m_writer(connection.write_lock()), m_connection(connection) {
  m_connection.prepare("BEGIN IMMEDIATE").run();
}

Transaction::~Transaction() {
  if (!m_done) {
    try {
      m_connection.prepare("ROLLBACK").run();
    } catch (...) {
      // A failed rollback leaves SQLite to roll back when the connection closes.
    }
  }
}

void Transaction::commit() {
  m_connection.prepare("COMMIT").run();
  // Reached only when COMMIT succeeded; if it throws, the destructor still tries to roll back.
  m_done = true;
}

ConnectionLease::ConnectionLease(Database& db, std::unique_ptr<Connection> connection)
    : m_db(&db), m_connection(std::move(connection)) {}

ConnectionLease::~ConnectionLease() {
  if (m_connection) m_db->give_back(std::move(m_connection));
}

Database::Database(std::string path)
    : m_path(std::move(path)), m_groups(std::make_unique<WriteGroups>(m_path, m_write_lock)) {}

Database::~Database() = default;

void Database::run_write(const std::function<void(Connection&)>& work) { m_groups->run(work); }

ConnectionLease Database::connect() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_idle.empty()) {
      auto connection = std::move(m_idle.back());
      m_idle.pop_back();
      return ConnectionLease(*this, std::move(connection));
    }
  }
  // Opened outside m_mutex, so a slow open does not hold up threads taking or returning other
  // connections.
  return ConnectionLease(*this, std::make_unique<Connection>(m_path, m_write_lock));
}

void Database::give_back(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(m_mutex);
  m_idle.push_back(std::move(connection));
}

}  // namespace velmora::backend
