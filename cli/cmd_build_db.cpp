// quorvex-cli build-db: writes a QQWry database from a CSV of ranges or from an IPDB file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "geo/ipdb.h"
#include "geo/location_csv.h"
#include "geo/qqwry_writer.h"

namespace quorvex::cli {
namespace {

constexpr const char* kUsage =
    "usage: quorvex-cli build-db (--from-csv FILE | --from-ipdb FILE) --out PATH\n"
    "                            [--source TEXT] [--version TEXT]\n"
    "\n"
    "Writes a QQWry database to PATH.\n"
    "\n"
    "  --from-csv FILE   UTF-8 CSV of start,end,country,area with dotted addresses, ranges\n"
    "                    ascending and not overlapping (gaps allowed), as dump writes it\n"
    "  --from-ipdb FILE  an IPIP-format .ipdb database (its IPv4 part; country = country,\n"
    "                    region, city and district names; area = ISP and owner, joined by /);\n"
    "                    adjacent ranges with the same texts are merged\n"
    "  --out PATH        the database to write (replaced when it exists)\n"
    "  --source TEXT     the database's source: the last record's country text\n"
    "  --version TEXT    the database's version: the last record's area text is TEXT + IP数据\n"
    "\n"
    "Without --source and --version the last range keeps its texts. With either, the last\n"
    "range gets them; when the input ends below 255.255.255.255 a range up to it is added to\n"
    "carry them. Characters outside code page 936 are written as GB18030 four-byte sequences\n"
    "and counted on standard error.\n"
    "\n"
    "Exit status: 0; 1 when the input is rejected or the file cannot be written; 2 for a usage\n"
    "error.\n";

std::ifstream OpenInput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return in;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Not opened: nothing was changed, and what the path names (a folder, a file we may not
    // write) is not ours to remove.
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return;
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);  // never leave half a database behind
  throw std::runtime_error("cannot write " + path);
}

}  // namespace

int RunBuildDb(Args args) {
  const ParsedArgs parsed =
      ParseArgs(args, {"from-csv", "from-ipdb", "out", "source", "version"}, {});
  if (parsed.Has("help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parsed.positionals.empty()) throw UsageError("build-db takes no arguments");
  const auto csv = parsed.Value("from-csv");
  const auto ipdb = parsed.Value("from-ipdb");
  const auto out = parsed.Value("out");
  if (csv.has_value() == ipdb.has_value()) {
    throw UsageError("give exactly one of --from-csv and --from-ipdb");
  }
  if (!out) throw UsageError("--out PATH is required");

  std::vector<geo::LocationRange> ranges;
  try {
    if (csv) {
      std::ifstream in = OpenInput(*csv);
      ranges = geo::ReadLocationCsv(in);
    } else {
      std::ifstream in = OpenInput(*ipdb);
      const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (in.bad()) throw std::runtime_error("cannot read " + *ipdb);
      ranges = geo::ReadIpdbRanges(file);
    }
  } catch (const geo::LocationCsvError& e) {
    throw std::runtime_error(*csv + ": " + e.what());
  }
  geo::SetSourceAndVersion(ranges, parsed.Value("source"), parsed.Value("version"));
  const geo::QQWryImage image = geo::WriteQQWry(ranges);
  if (image.unencodable > 0) {
    std::fprintf(stderr,
                 "quorvex-cli: %zu characters outside code page 936 written as GB18030 four-byte "
                 "sequences\n",
                 image.unencodable);
  }
  WriteFile(*out, image.bytes);
  std::fprintf(stderr, "quorvex-cli: wrote %zu records (%zu bytes) to %s\n", ranges.size(),
               image.bytes.size(), out->c_str());
  return 0;
}

}  // namespace quorvex::cli
