// The --db option of the location subcommands (lookup, dbinfo, dump) and the database it names.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/options.h"
#include "connections/row_text.h"
#include "geo/location_db.h"

namespace quorvex::cli {

// Names a database of the user's own for every subcommand, so an installed program's database
// can be left as it is. --db wins over it.
constexpr const char* kDatabaseVariable = "QUORVEX_DB";

// The database to use: --db, else a non-empty QUORVEX_DB, else QQWry.Dat beside quorvex-cli.
inline std::string DatabasePath(const ParsedArgs& parsed) {
  if (const auto given = parsed.Value("db")) return *given;
  const char* variable = std::getenv(kDatabaseVariable);
  if (variable != nullptr && *variable != '\0') return variable;
  return geo::QQWryDatabasePath();
}

// Opens the database that DatabasePath names. When there is none or it cannot be opened, says
// so on standard error with the reason (missing, a folder, the system's reason, damage) and
// leaves `db` unloaded. Returns the path.
inline std::string OpenDatabase(const ParsedArgs& parsed, geo::TLocationDatabase& db) {
  const std::string path = DatabasePath(parsed);
  try {
    db.Open(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvex-cli: %s\n", connections::SafeText(e.what()).c_str());
    return path;
  }
  if (db.QQWryLoaded()) return path;
  // Open() passes over a folder or a missing file in silence, as the window does; say why.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  const std::string reason = path.empty() ? "the program's folder is unknown"
                             : std::filesystem::is_directory(status) ? "it is a folder"
                             : error                                 ? error.message()
                                                                     : "no such file";
  std::fprintf(stderr, "quorvex-cli: no database at %s: %s\n", connections::SafeText(path).c_str(),
               reason.c_str());
  return path;
}

}  // namespace quorvex::cli
