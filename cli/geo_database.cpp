// The database of the location subcommands: its path, its opening and the start they share.
#include "cli/geo_database.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "connections/row_text.h"
#include "platform/utf8_path.h"

namespace quorvex::cli {

// Precedence is --db, then a non-empty QUORVEX_DB, then the default beside the program. A --db
// given with an empty value still wins, because only a missing option falls through.
std::string DatabasePath(const ParsedArgs& parsed) {
  if (const auto given = parsed.Value("db")) return *given;
  const char* variable = std::getenv(kDatabaseVariable);
  if (variable != nullptr && *variable != '\0') return variable;
  return geo::QQWryDatabasePath();
}

std::string OpenDatabase(const ParsedArgs& parsed, geo::TLocationDatabase& db) {
  const std::string path = DatabasePath(parsed);
  // An exception from Open is reported on standard error through SafeText and then swallowed. The
  // path is still returned, so the caller sees only an unloaded database.
  try {
    db.Open(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvex-cli: %s\n", connections::SafeText(e.what()).c_str());
    return path;
  }
  if (db.QQWryLoaded()) return path;
  // Open() passes over a folder or a missing file in silence, as the window does; say why.
  std::error_code error;
  // The error_code overload keeps status from throwing. Its error becomes the reason only when the
  // path is neither empty nor a folder.
  const auto status = std::filesystem::status(platform::PathFromUtf8(path), error);
  // The empty path is tested first, then the folder, then the system's error. When status
  // succeeded on something that is not a folder, the file is taken as absent.
  const std::string reason = path.empty() ? "the program's folder is unknown"
                             : std::filesystem::is_directory(status) ? "it is a folder"
                             : error                                 ? error.message()
                                                                     : "no such file";
  std::fprintf(stderr, "quorvex-cli: no database at %s: %s\n", connections::SafeText(path).c_str(),
               reason.c_str());
  return path;
}

std::optional<TDatabaseCommand> StartDatabaseCommand(Args args, const TDatabaseCommandHelp& help,
                                                     geo::TLocationDatabase& db,
                                                     const char* refusal) {
  // --db is the only option that takes a value and no flags are declared, so --help is the one
  // flag accepted. The path field is filled in after the database is opened.
  TDatabaseCommand command{ParseArgs(args, {"db"}, {}), {}};
  if (command.parsed.Has("help")) {
    std::printf(
        "%s\n  --db PATH   the database (default: $%s when set, else QQWry.Dat beside\n"
        "              quorvex-cli)\n\n%s",
        help.description, kDatabaseVariable, help.exitStatus);
    return std::nullopt;
  }
  // Positionals are refused before the database is opened, so a usage error never comes with a
  // database message.
  if (refusal != nullptr && !command.parsed.positionals.empty()) throw UsageError(refusal);
  command.path = OpenDatabase(command.parsed, db);
  return command;
}

}  // namespace quorvex::cli
