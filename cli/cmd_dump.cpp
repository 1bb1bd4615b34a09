// quorvex-cli dump: every record of the database in the CSV form that build-db reads.
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/geo_database.h"
#include "cli/options.h"
#include "connections/row_text.h"
#include "geo/location_csv.h"
#include "geo/location_db.h"
#include "geo/qqwry.h"
#include "platform/terminal.h"

namespace quorvex::cli {
namespace {

constexpr TDatabaseCommandHelp kHelp = {
    "usage: quorvex-cli dump [--db PATH]\n"
    "\n"
    "Writes every record of the database to standard output as CSV, one per line:\n"
    "start,end,country,area (dotted addresses, UTF-8 texts, RFC 4180 quoting). The output is\n"
    "what build-db --from-csv reads, so dump, build-db and dump again give the same text.\n"
    "On a terminal, control characters and backslashes in the texts are written as \\xHH,\n"
    "\\u00HH and \\\\ instead.\n"};

}  // namespace

int RunDump(Args args) {
  geo::TLocationDatabase db;
  if (!StartDatabaseCommand(args, kHelp, db, "dump takes no arguments")) return 0;
  if (!db.QQWryLoaded()) return 1;
  const geo::TQQWry& reader = *db.QQWryDb();
  std::ios::sync_with_stdio(false);
  // The CSV is data for build-db and goes out byte for byte; only a terminal gets the texts
  // escaped, so that escape sequences in a database never reach it.
  const bool terminal = platform::IsTerminal(platform::StandardStream::Output);
  for (std::uint32_t id = 1; id <= reader.GetIPRecordNum() && id != 0; ++id) {
    std::vector<std::string> msg;
    try {
      msg = reader.GetIPMsg(id);
    } catch (const geo::QQWryError& e) {
      std::cout.flush();
      std::fprintf(stderr, "quorvex-cli: record %u: %s\n", id,
                   connections::SafeText(e.what()).c_str());
      return 1;
    }
    if (terminal) {
      for (std::string& text : msg) text = connections::SafeText(text);
    }
    geo::WriteLocationCsvLine(std::cout, msg[0], msg[1], msg[2], msg[3]);
  }
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "quorvex-cli: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace quorvex::cli
