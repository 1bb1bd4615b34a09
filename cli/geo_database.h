// The --db option of the location subcommands (lookup, dbinfo, dump) and the database it names.
#pragma once

#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "geo/location_db.h"

namespace quorvex::cli {

// Names a database of the user's own for every subcommand, so an installed program's database
// can be left as it is. --db wins over it.
constexpr const char* kDatabaseVariable = "QUORVEX_DB";

// The database to use: --db, else a non-empty QUORVEX_DB, else QQWry.Dat beside quorvex-cli.
std::string DatabasePath(const ParsedArgs& parsed);

// Opens the database that DatabasePath names. When there is none or it cannot be opened, says
// so on standard error with the reason (missing, a folder, the system's reason, damage) and
// leaves `db` unloaded. Returns the path.
std::string OpenDatabase(const ParsedArgs& parsed, geo::TLocationDatabase& db);

// The --help text of a location subcommand: its synopsis and description, then the --db option,
// then its exit status.
struct TDatabaseCommandHelp {
  const char* description;
  const char* exitStatus =
      "Exit status: 0; 1 when the database is missing, cannot be opened or is damaged; 2 for a\n"
      "usage error.\n";
};

// The start of a location subcommand: its arguments parsed (--db is its one option), --help
// answered with `help` on standard output, and the database opened into `db` as OpenDatabase
// does. Positionals are refused with `refusal` as the usage error when it is given. Empty after
// --help; else the parsed arguments and the database's path.
struct TDatabaseCommand {
  ParsedArgs parsed;
  std::string path;
};
std::optional<TDatabaseCommand> StartDatabaseCommand(Args args, const TDatabaseCommandHelp& help,
                                                     geo::TLocationDatabase& db,
                                                     const char* refusal = nullptr);

}  // namespace quorvex::cli
