// The database schema, as an ordered list of migrations applied at start-up.
//
// Each migration runs in its own transaction together with the bump of
// PRAGMA user_version, so a failed migration leaves the schema as it was.
// New areas append migrations; an applied migration is never edited.
#pragma once

#include "db/database.h"

namespace velmora::backend {

// Applies every migration newer than the database's user_version.
void migrate(Connection& connection);

// The schema version a fully migrated database has.
int schema_version();

}  // namespace velmora::backend
