/*
 * Reads lookup input one line at a time under a byte bound, and turns each address into one
 * tab-separated output line from the location database. The two functions keep no shared state:
 * the caller feeds each line read to LookupLine.
 */
#include "cli/lookup_lines.h"

#include <cstdint>
#include <vector>

#include "connections/row_text.h"
#include "geo/qqwry.h"

namespace quorvex::cli {
namespace {

constexpr const char* kMissingDatabase = "缺少数据库QQWry.dat";
constexpr const char* kBadAddress = "IP地址格式不对!";

}  // namespace

std::optional<std::string> ReadLookupLine(std::istream& in, std::size_t number) {
  std::string line;
  int c = in.get();
  if (c == std::char_traits<char>::eof()) return std::nullopt;
  // The bound is checked before each byte is appended, so a line stops growing at
  // kMaxLookupLineBytes + 1 bytes. With 4096, reading a 4098th byte that is not a newline throws,
  // which leaves room for a trailing \r.
  for (; c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
    // One byte more than the bound may be a "\r" that ends the line.
    if (line.size() > kMaxLookupLineBytes) {
      throw LookupInputError("line " + std::to_string(number) + " is longer than " +
                             std::to_string(kMaxLookupLineBytes) + " bytes");
    }
    line += static_cast<char>(c);
  }
  // The bound is checked again after the \r is removed, so a 4097-byte line passes only when its
  // last byte is \r.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLookupLineBytes) {
    throw LookupInputError("line " + std::to_string(number) + " is longer than " +
                           std::to_string(kMaxLookupLineBytes) + " bytes");
  }
  return line;
}

std::string LookupLine(const geo::TLocationDatabase& db, std::string_view address) {
  std::string line = connections::SafeText(address);
  // Without a loaded database, and on a lookup error below, six tabs leave the five middle fields
  // empty before the fixed text for the case.
  if (!db.QQWryLoaded()) return line + "\t\t\t\t\t\t" + kMissingDatabase + "\n";
  std::uint32_t id = 0;
  std::vector<std::string> msg;
  try {
    id = db.QQWryDb()->GetIPRecordID(address);
    msg = db.QQWryDb()->GetIPMsg(id);
  } catch (const geo::QQWryError&) {
    return line + "\t\t\t\t\t\t" + kBadAddress + "\n";
  }
  line += '\t';
  line += std::to_string(id);
  for (const std::string& field : msg) {
    line += '\t';
    line += connections::SafeText(field);
  }
  // The location text is GetIPtoAdder's: country directly followed by area.
  line += '\t';
  line += connections::SafeText(msg[2] + msg[3]);
  line += '\n';
  return line;
}

}  // namespace quorvex::cli
