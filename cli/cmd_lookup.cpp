// quorvex-cli lookup: the location of addresses given as arguments or, one per line, on
// standard input. Output is streamed: a line is written per address as it is read.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/geo_database.h"
#include "cli/options.h"
#include "geo/location_db.h"
#include "geo/qqwry.h"

namespace quorvex::cli {
namespace {

constexpr const char* kUsage =
    "usage: quorvex-cli lookup [--db PATH] [ADDRESS...]\n"
    "\n"
    "Locates each ADDRESS (dotted IPv4), or each line of standard input when none is given.\n"
    "Prints one line per address with seven tab-separated fields: the address as given, the\n"
    "record number, the record's start and end address, country, area, and the location text.\n"
    "A failed lookup leaves the middle five fields empty. Tabs and line breaks inside a field\n"
    "are printed as blanks.\n"
    "\n"
    "  --db PATH   the database (default: QQWry.Dat beside quorvex-cli)\n"
    "\n"
    "Exit status: 0; 1 when the database is missing or cannot be opened; 2 for a usage error.\n";

constexpr const char* kMissingDatabase = "缺少数据库QQWry.dat";
constexpr const char* kBadAddress = "IP地址格式不对!";

// Keeps every field on its line and in its column.
void AppendField(std::string& line, const std::string& field) {
  for (const char c : field) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

class Lookup {
 public:
  explicit Lookup(const geo::TLocationDatabase& db) : db_(db) {}

  void Print(const std::string& address) {
    line_.clear();
    AppendField(line_, address);
    if (!db_.QQWryLoaded()) {
      line_ += "\t\t\t\t\t\t";
      line_ += kMissingDatabase;
    } else {
      try {  // both calls come before anything is appended
        const std::uint32_t id = db_.QQWryDb()->GetIPRecordID(address);
        const std::vector<std::string> msg = db_.QQWryDb()->GetIPMsg(id);
        line_ += '\t';
        line_ += std::to_string(id);
        for (const std::string& field : msg) {
          line_ += '\t';
          AppendField(line_, field);
        }
        // The location text is GetIPtoAdder's: country directly followed by area.
        line_ += '\t';
        AppendField(line_, msg[2]);
        AppendField(line_, msg[3]);
      } catch (const geo::QQWryError&) {
        line_ += "\t\t\t\t\t\t";
        line_ += kBadAddress;
      }
    }
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), stdout);
  }

 private:
  const geo::TLocationDatabase& db_;
  std::string line_;
};

}  // namespace

int RunLookup(Args args) {
  const ParsedArgs parsed = ParseArgs(args, {"db"}, {});
  if (parsed.Has("help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  geo::TLocationDatabase db;
  OpenDatabase(parsed, db);

  Lookup lookup(db);
  if (!parsed.positionals.empty()) {
    for (const std::string& address : parsed.positionals) lookup.Print(address);
  } else {
    // Interactive input gets its answer at once; a pipe gets full buffers.
    const bool interactive = ::isatty(STDIN_FILENO) != 0;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    for (ssize_t n; (n = ::getline(&buffer, &capacity, stdin)) >= 0;) {
      std::string address(buffer, static_cast<std::size_t>(n));
      if (!address.empty() && address.back() == '\n') address.pop_back();
      if (!address.empty() && address.back() == '\r') address.pop_back();
      lookup.Print(address);
      if (interactive) std::fflush(stdout);
    }
    std::free(buffer);
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quorvex-cli: cannot write the output\n");
    return 1;
  }
  return db.QQWryLoaded() ? 0 : 1;
}

}  // namespace quorvex::cli
