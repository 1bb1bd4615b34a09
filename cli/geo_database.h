// The --db option of the location subcommands (lookup, dbinfo, dump) and the database it names.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

#include "cli/options.h"
#include "geo/location_db.h"

namespace quorvex::cli {

// Opens the database that --db names, by default QQWry.Dat beside quorvex-cli. When there is
// none or it cannot be opened, says so on standard error (with the system's reason) and leaves
// `db` unloaded. Returns the path.
inline std::string OpenDatabase(const ParsedArgs& parsed, geo::TLocationDatabase& db) {
  const std::string path = parsed.Value("db").value_or(geo::QQWryDatabasePath());
  try {
    db.Open(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvex-cli: %s\n", e.what());
  }
  if (!db.QQWryLoaded()) std::fprintf(stderr, "quorvex-cli: no database at %s\n", path.c_str());
  return path;
}

}  // namespace quorvex::cli
