#include "db/migrations.h"

#include <array>
#include <string>

namespace velmora::backend {

namespace {

// Times are whole seconds since the Unix epoch (UTC). Token columns hold SHA-256
// hex digests; the tokens themselves are never stored.
constexpr std::array kMigrations = {
    R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  email_verified_at INTEGER,
  is_super_admin INTEGER NOT NULL DEFAULT 0,
  blocked_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE email_verifications (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX email_verifications_user ON email_verifications(user_id);
CREATE TABLE password_resets (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE captcha_tokens (
  token_hash TEXT PRIMARY KEY,
  expires_at INTEGER NOT NULL
);
CREATE TABLE workspaces (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  type TEXT NOT NULL CHECK (type IN ('personal', 'team')),
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE workspace_members (
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('viewer', 'editor', 'admin', 'owner')),
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (workspace_id, user_id)
);
CREATE INDEX workspace_members_user ON workspace_members(user_id);
CREATE TABLE workspace_invites (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  role TEXT NOT NULL CHECK (role IN ('viewer', 'editor', 'admin')),
  token_hash TEXT NOT NULL UNIQUE,
  inviter_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'accepted')),
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  accepted_at INTEGER
);
CREATE INDEX workspace_invites_workspace ON workspace_invites(workspace_id);
CREATE INDEX workspace_invites_email ON workspace_invites(email);
)sql",
    // Collections and their tree of folders and saved requests. `request`, `auth` and
    // `scripts` hold JSON text exactly as the client sent it. Deleting a collection or a
    // folder takes its subtree and the examples with it.
    R"sql(
CREATE TABLE collections (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  auth TEXT,
  scripts TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  forked_from_id INTEGER REFERENCES collections(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by INTEGER REFERENCES users(id) ON DELETE SET NULL
);
CREATE INDEX collections_workspace ON collections(workspace_id);
CREATE TABLE collection_items (
  id INTEGER PRIMARY KEY,
  collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
  parent_id INTEGER REFERENCES collection_items(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('folder', 'request')),
  name TEXT NOT NULL,
  method TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  request TEXT,
  description TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by INTEGER REFERENCES users(id) ON DELETE SET NULL
);
CREATE INDEX collection_items_collection ON collection_items(collection_id, parent_id, sort_order);
CREATE INDEX collection_items_parent ON collection_items(parent_id);
CREATE TABLE collection_examples (
  id INTEGER PRIMARY KEY,
  item_id INTEGER NOT NULL REFERENCES collection_items(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  status INTEGER,
  content_type TEXT NOT NULL,
  headers TEXT NOT NULL,
  body TEXT NOT NULL,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX collection_examples_item ON collection_examples(item_id);
)sql",
    // Administration: the last sign-in of each account, and the public website's
    // figures, which the site itself would fill (the stand-in's seed-site step does).
    R"sql(
ALTER TABLE users ADD COLUMN last_login_at INTEGER;
CREATE TABLE page_visits (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  referrer_host TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX page_visits_created ON page_visits(created_at);
CREATE TABLE waitlist (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  platforms TEXT NOT NULL DEFAULT '[]',
  source TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE contact_messages (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  company TEXT NOT NULL DEFAULT '',
  topic TEXT NOT NULL,
  message TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  handled_at INTEGER
);
)sql",
    // Environments and the globals (one per workspace), their variables in order,
    // each user's own current values and active choice, per-user history and the
    // daily send counter. Values of secret variables and every current value are
    // sealed (security/secret_box.h) before they reach these tables.
    R"sql(
CREATE TABLE environments (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  scope TEXT NOT NULL CHECK (scope IN ('global', 'environment')),
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by INTEGER REFERENCES users(id) ON DELETE SET NULL
);
CREATE INDEX environments_workspace ON environments(workspace_id);
CREATE UNIQUE INDEX environments_one_globals ON environments(workspace_id) WHERE scope = 'global';
INSERT INTO environments (workspace_id, name, scope, created_at, updated_at)
  SELECT id, 'Globals', 'global', created_at, created_at FROM workspaces;
CREATE TABLE environment_variables (
  environment_id INTEGER NOT NULL REFERENCES environments(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('default', 'secret')),
  enabled INTEGER NOT NULL,
  description TEXT NOT NULL,
  PRIMARY KEY (environment_id, position)
);
CREATE TABLE environment_current_values (
  environment_id INTEGER NOT NULL REFERENCES environments(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (environment_id, user_id, key)
);
CREATE TABLE active_environments (
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  environment_id INTEGER NOT NULL REFERENCES environments(id) ON DELETE CASCADE,
  PRIMARY KEY (workspace_id, user_id)
);
CREATE TABLE history (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  item_id INTEGER,
  item_name TEXT,
  environment_id INTEGER REFERENCES environments(id) ON DELETE SET NULL,
  via TEXT NOT NULL,
  method TEXT NOT NULL,
  url TEXT NOT NULL,
  status INTEGER,
  duration_ms INTEGER,
  size INTEGER,
  request TEXT NOT NULL,
  response_meta TEXT,
  response_body TEXT,
  error TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX history_owner ON history(workspace_id, user_id, created_at);
CREATE TABLE send_counts (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  day INTEGER NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (user_id, day)
);
)sql",
    // Forks: each item of a fork names the item of the original it was copied from, so
    // a pull matches them by origin whatever was renamed or moved.
    R"sql(
ALTER TABLE collection_items ADD COLUMN origin_id INTEGER;
)sql",
    // Mock servers, one per collection at most. The token is looked up by its digest and
    // kept sealed (security/secret_box.h) only because its URL is shown again to every
    // member, so the database alone never yields a working mock address.
    R"sql(
CREATE TABLE mock_servers (
  collection_id INTEGER PRIMARY KEY REFERENCES collections(id) ON DELETE CASCADE,
  token_digest TEXT NOT NULL UNIQUE,
  token_sealed TEXT NOT NULL,
  enabled INTEGER NOT NULL,
  delay_ms INTEGER NOT NULL,
  calls INTEGER NOT NULL DEFAULT 0,
  last_called_at INTEGER,
  created_at INTEGER NOT NULL
);
)sql",
    // Published documentation: at most one live public link per collection. The
    // link's token is kept as its SHA-256 digest for lookup and sealed for the members
    // who copy the link and for the page's live channel; unpublishing deletes the row,
    // so the token dies for good.
    R"sql(
CREATE TABLE publications (
  id INTEGER PRIMARY KEY,
  collection_id INTEGER NOT NULL UNIQUE REFERENCES collections(id) ON DELETE CASCADE,
  token_digest TEXT NOT NULL UNIQUE,
  token_sealed TEXT NOT NULL,
  environment_id INTEGER REFERENCES environments(id) ON DELETE SET NULL,
  views INTEGER NOT NULL DEFAULT 0,
  published_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX publications_environment ON publications(environment_id);
)sql",
};

int user_version(Connection& connection) {
  auto stmt = connection.prepare("PRAGMA user_version");
  return stmt.step() ? static_cast<int>(stmt.int64(0)) : 0;
}

}  // namespace

int schema_version() { return static_cast<int>(kMigrations.size()); }

void migrate(Connection& connection) {
  for (int version = user_version(connection); version < schema_version(); ++version) {
    Transaction tx(connection);
    connection.exec(kMigrations[static_cast<std::size_t>(version)]);
    // PRAGMA takes no bound parameters; the value is our own loop counter.
    connection.exec("PRAGMA user_version = " + std::to_string(version + 1));
    tx.commit();
  }
}

}  // namespace velmora::backend
