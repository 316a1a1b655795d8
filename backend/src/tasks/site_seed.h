// Demonstration figures for the super-administrator's website panel: three months
// of page visits from a few referring sites, a waitlist and contact messages (one
// of them carrying markup, which the page must show as text).
#pragma once

#include <ostream>

#include "db/database.h"

namespace velmora::backend {

// Fills the tables when all three are empty and says what it added; otherwise says
// so and changes nothing. Returns the exit code.
int seed_site(Connection& db, std::ostream& out);

}  // namespace velmora::backend
