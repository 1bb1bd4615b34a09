// quorvex-cli dbinfo: the status-bar summary of the database and its facts.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "cli/geo_database.h"
#include "cli/options.h"
#include "connections/row_text.h"
#include "geo/location_db.h"
#include "geo/qqwry.h"
#include "platform/utf8_path.h"

namespace quorvex::cli {
namespace {

// Printed for --help by StartDatabaseCommand.
constexpr TDatabaseCommandHelp kHelp = {
    "usage: quorvex-cli dbinfo [--db PATH]\n"
    "\n"
    "Prints the database summary exactly as the window's status bar shows it, then the\n"
    "database's path, size in bytes, record count, version and source, one per line.\n"
    "Control characters and backslashes are written as \\xHH, \\u00HH and \\\\.\n"};

}  // namespace

// StartDatabaseCommand gives nothing after --help, and the command then exits with 0; a database
// that did not load gives 1, and a failed final flush also gives 1.
int RunDbInfo(Args args) {
  geo::TLocationDatabase db;
  const std::optional<TDatabaseCommand> command = StartDatabaseCommand(args, kHelp, db);
  if (!command) return 0;
  if (!db.QQWryLoaded()) return 1;
  const std::string& path = command->path;
  const geo::TQQWry& reader = *db.QQWryDb();
  const std::string summary = db.Summary();
  std::error_code ignored;
  // Any error from absolute() is ignored; lexically_normal removes "." and ".." parts without
  // touching the file system.
  const std::string full_path = platform::Utf8FromPath(
      std::filesystem::absolute(platform::PathFromUtf8(path), ignored).lexically_normal());
  std::printf("%s\npath: %s\nsize: %u\nrecords: %u\nversion: %s\nsource: %s\n",
              connections::SafeText(summary).c_str(), connections::SafeText(full_path).c_str(),
              reader.GetQQWryFileSize(), reader.GetIPRecordNum(),
              connections::SafeText(reader.GetQQWryDate()).c_str(),
              connections::SafeText(reader.GetQQWryDataFrom()).c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace quorvex::cli
