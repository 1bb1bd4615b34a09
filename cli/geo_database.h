// The --db option of the location subcommands (lookup, dbinfo, dump) and the database it names.
#pragma once

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/options.h"
#include "connections/row_text.h"
#include "geo/location_db.h"

namespace quorvex::cli {

// Opens the database that --db names, by default QQWry.Dat beside quorvex-cli. When there is
// none or it cannot be opened, says so on standard error with the reason (missing, a folder, the
// system's reason, damage) and leaves `db` unloaded. Returns the path.
inline std::string OpenDatabase(const ParsedArgs& parsed, geo::TLocationDatabase& db) {
  const std::string path = parsed.Value("db").value_or(geo::QQWryDatabasePath());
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
