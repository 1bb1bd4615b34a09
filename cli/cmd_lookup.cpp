// quorvex-cli lookup: the location of addresses given as arguments or, one per line, on
// standard input. Output is streamed: a line is written per address as it is read.
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/geo_database.h"
#include "cli/lookup_lines.h"
#include "cli/options.h"
#include "geo/location_db.h"
#include "platform/terminal.h"

namespace quorvex::cli {
namespace {

constexpr TDatabaseCommandHelp kHelp = {
    "usage: quorvex-cli lookup [--db PATH] [ADDRESS...]\n"
    "\n"
    "Locates each ADDRESS (dotted IPv4), or each line of standard input when none is given.\n"
    "Prints one line per address with seven tab-separated fields: the address as given, the\n"
    "record number, the record's start and end address, country, area, and the location text.\n"
    "A failed lookup leaves the middle five fields empty. Control characters and backslashes\n"
    "in the fields are written as \\xHH, \\u00HH and \\\\, bytes that are not UTF-8 as \\xHH.\n"
    "An address longer than 255 bytes is malformed; a line of standard input longer than 4096\n"
    "bytes stops the command with an error naming the line.\n",
    "Exit status: 0; 1 when the database is missing or cannot be opened, or standard input has\n"
    "a line that is too long; 2 for a usage error.\n"};

// A failed write shows in ferror(stdout), checked at the end.
void Write(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int RunLookup(Args args) {
  geo::TLocationDatabase db;
  const std::optional<TDatabaseCommand> command = StartDatabaseCommand(args, kHelp, db);
  if (!command) return 0;
  const ParsedArgs& parsed = command->parsed;

  int status = db.QQWryLoaded() ? 0 : 1;
  if (!parsed.positionals.empty()) {
    for (const std::string& address : parsed.positionals) Write(LookupLine(db, address));
  } else {
    // Interactive input gets its answer at once; a pipe gets full buffers.
    const bool interactive = platform::IsTerminal(platform::StandardStream::Input);
    std::ios::sync_with_stdio(false);
    try {
      for (std::size_t number = 1;; ++number) {
        const std::optional<std::string> address = ReadLookupLine(std::cin, number);
        if (!address) break;
        Write(LookupLine(db, *address));
        if (interactive) std::fflush(stdout);
      }
    } catch (const LookupInputError& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "quorvex-cli: standard input: %s\n", e.what());
      status = 1;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quorvex-cli: cannot write the output\n");
    return 1;
  }
  return status;
}

}  // namespace quorvex::cli
