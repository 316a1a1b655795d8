/*
 * Runs the maintenance commands given on the command line in place of the server. Arguments are
 * split into words and settings, checked, and only then is the database opened, migrated and
 * handed to the command. Exit code 2 means wrong usage, and 1 means that the database or account
 * was missing or a database call failed.
 */
#include "tasks/commands.h"

#include <filesystem>

#include "core/settings.h"
#include "db/database.h"
#include "db/migrations.h"
#include "store/users.h"
#include "tasks/site_seed.h"

namespace velmora::backend {

namespace {

struct CommandArgs {
  std::vector<std::string> words;  // what follows the command name before any flag
  Settings settings;
};

Result<CommandArgs> read_args(const std::vector<std::string>& args) {
  CommandArgs out;
  std::size_t i = 1;
  // Starts after the command name and stops at the first flag: promote NAME --data-dir D gives the
  // word NAME and leaves --data-dir D to the settings parser.
  for (; i < args.size() && args[i].rfind("--", 0) != 0; ++i) out.words.push_back(args[i]);
  auto settings = parse_settings(std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end()));
  if (!settings) return Error{settings.error()};
  out.settings = std::move(*settings);
  return out;
}

int promote(Connection& db, const std::string& email, std::ostream& out, std::ostream& err) {
  // Lookup and update share the transaction. The early return leaves without a commit, having
  // written nothing.
  Transaction tx(db);
  auto user = store::find_user_by_email(db, email);
  if (!user) {
    err << "No account uses " << email << ". Sign up first, then promote the account.\n";
    return 1;
  }
  // Promoting twice is harmless: the write is skipped and the command still reports success.
  if (!user->is_super_admin) store::make_super_admin(db, user->id);
  tx.commit();
  out << user->email << " is a super-administrator.\n";
  return 0;
}

}  // namespace

std::optional<int> run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // nullopt tells the caller that this is no command and that it should carry on with its normal
  // start.
  if (args.empty() || (args[0] != "promote" && args[0] != "seed-site")) return std::nullopt;
  const std::string& command = args[0];
  auto parsed = read_args(args);
  if (!parsed) {
    err << "velmora-backend " << command << ": " << parsed.error() << "\n";
    return 2;
  }
  std::size_t wanted = command == "promote" ? 1 : 0;
  if (parsed->words.size() != wanted) {
    err << (command == "promote" ? "Usage: velmora-backend promote EMAIL [--data-dir DIR]\n"
                                 : "Usage: velmora-backend seed-site [--data-dir DIR]\n");
    return 2;
  }
  auto path = parsed->settings.data_dir / "velmora.sqlite";
  // Checked before opening, so a mistyped directory ends in a message and not in a new, empty
  // database.
  if (!std::filesystem::exists(path)) {
    err << "velmora-backend " << command << ": there is no database at " << path.string()
        << "; start the server once with this --data-dir.\n";
    return 1;
  }
  try {
    Database database(path.string());
    auto lease = database.connect();
    // Brings an older database up to the schema that the queries below expect.
    migrate(*lease);
    if (command == "promote") return promote(*lease, parsed->words[0], out, err);
    return seed_site(*lease, out);
  } catch (const DatabaseError& e) {
    err << "velmora-backend " << command << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace velmora::backend
