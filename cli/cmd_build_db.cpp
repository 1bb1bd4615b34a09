// quorvex-cli build-db: writes a QQWry database from a CSV of ranges or from an IPDB file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "connections/row_text.h"
#include "geo/ipdb.h"
#include "geo/location_csv.h"
#include "geo/qqwry_writer.h"
#include "platform/replace_file.h"
#include "platform/utf8_path.h"

namespace quorvex::cli {
namespace {

// Printed for --help; it also describes how gaps and the --source and --version texts are handled
// by the calls in RunBuildDb.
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
    "  --out PATH        the database to write; an existing file is replaced only once the new\n"
    "                    one is complete, and left as it was when anything fails (a folder or\n"
    "                    a special file there is refused)\n"
    "  --source TEXT     the database's source: the last record's country text\n"
    "  --version TEXT    the database's version: the last record's area text is TEXT + IP数据\n"
    "\n"
    "Addresses that no range covers (before the first, between two, after the last) get a\n"
    "record of their own whose country is 【未知数据】 and whose area is empty, so that no\n"
    "address is answered with a neighbouring range's location.\n"
    "\n"
    "Without --source and --version the last range keeps its texts. With either, the last\n"
    "range gets them; when the input ends below 255.255.255.255 a range up to it is added to\n"
    "carry them. Characters outside code page 936 are written as GB18030 four-byte sequences\n"
    "and counted on standard error.\n"
    "\n"
    "Exit status: 0; 1 when the input is rejected or the file cannot be written; 2 for a usage\n"
    "error.\n";

// An IPDB file is read whole. The ones in use are a few tens of MB; the bound keeps a wrong
// path (/dev/zero, a disk image) from taking the machine's memory.
constexpr std::size_t kMaxIpdbBytes = std::size_t{256} << 20;

// The input file, refused when it is a folder (which a stream would read as empty). A pipe or
// /dev/stdin is fine.
std::ifstream OpenInput(const std::string& path) {
  std::error_code error;
  // The error_code overload makes a failed check, such as a missing path, return false instead of
  // throwing, so the open below reports the system's reason.
  if (std::filesystem::is_directory(platform::PathFromUtf8(path), error)) {
    throw std::runtime_error("cannot read " + path + ": it is a folder");
  }
  // Opened in binary mode, so the parsers receive the bytes unchanged.
  std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  }
  return in;
}

// Reads the file in 64 KiB chunks; the loop condition also accepts the final partial chunk, where
// read fails but gcount is still above zero.
std::string ReadIpdbFile(const std::string& path) {
  std::ifstream in = OpenInput(path);
  std::string file;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    // The size is checked before appending, so the string never grows past the bound; a 300 MiB
    // input stops at the chunk that would cross 256 MiB.
    if (file.size() + static_cast<std::size_t>(in.gcount()) > kMaxIpdbBytes) {
      throw std::runtime_error(path + ": larger than " + std::to_string(kMaxIpdbBytes >> 20) +
                               " MiB, which no IPDB database is");
    }
    file.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // At end of file only failbit is set, so bad() separates a real read error from a normal end.
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return file;
}

}  // namespace

// The arguments are checked first; then the ranges are read, the source and version texts are
// applied, the image is built in memory, and the file is written only after that.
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
  // Equal has_value results mean that both inputs, or neither, were given.
  if (csv.has_value() == ipdb.has_value()) {
    throw UsageError("give exactly one of --from-csv and --from-ipdb");
  }
  if (!out) throw UsageError("--out PATH is required");

  std::vector<geo::LocationRange> ranges;
  try {
    if (csv) {
      std::ifstream in = OpenInput(*csv);
      ranges = geo::ReadLocationCsv(in);
      // A read error in the middle of the file could otherwise look like a shorter CSV, so the
      // stream is checked after parsing.
      if (in.bad()) throw std::runtime_error("cannot read " + *csv);
    } else {
      ranges = geo::ReadIpdbRanges(ReadIpdbFile(*ipdb));
    }
  } catch (const geo::LocationCsvError& e) {
    throw std::runtime_error(*csv + ": " + e.what());
  }
  // Applied to the range list before WriteQQWry, so the texts end up in the last record of the
  // written image.
  geo::SetSourceAndVersion(ranges, parsed.Value("source"), parsed.Value("version"));
  const geo::QQWryImage image = geo::WriteQQWry(ranges);
  if (image.unencodable > 0) {
    std::fprintf(stderr,
                 "quorvex-cli: %zu characters outside code page 936 written as GB18030 four-byte "
                 "sequences\n",
                 image.unencodable);
  }
  // ReplaceFile returns a reason text on failure, and that text becomes the error message.
  if (const auto reason = platform::ReplaceFile(*out, image.bytes)) {
    throw std::runtime_error("cannot write " + *out + ": " + *reason);
  }
  // The path goes through SafeText, so control characters in it are escaped before they reach
  // standard error.
  std::fprintf(stderr, "quorvex-cli: wrote %zu records (%zu bytes) to %s\n", image.records,
               image.bytes.size(), connections::SafeText(*out).c_str());
  return 0;
}

}  // namespace quorvex::cli
