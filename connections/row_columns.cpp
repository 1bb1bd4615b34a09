/*
 * Maps a column to a row's fields and to the text a cell shows. The enumerator's value indexes the
 * row: zero is the caption, each later value the sub-item one below it, and any value past the
 * sub-items has no text. The byte columns read the row's counts through RowBytes instead, and
 * RowDisplayText chooses between the two, formatting counts with ByteSizeText.
 */
#include "connections/row_columns.h"

#include <cmath>
#include <iterator>

namespace quorvex::connections {

std::optional<TRowColumn> RowColumnByName(std::string_view name) {
  for (const TRowColumnInfo& info : RowColumns) {
    // The first entry in RowColumns order whose short name or caption equals the text wins.
    if (name == info.Name || name == info.Caption) return info.Column;
  }
  return std::nullopt;
}

const std::string& RowText(const TConnectionRow& row, TRowColumn column) {
  // Static, so the returned reference stays valid after the call.
  static const std::string kEmpty;
  const auto index = static_cast<std::size_t>(column);
  if (index == 0) return row.Caption;
  // Sub-items start one below the enumerator, since the caption holds zero: ImageName (1) reads
  // SubItems[0] and State (9) reads SubItems[8].
  if (index <= row.SubItems.size()) return row.SubItems[index - 1];
  return kEmpty;
}

std::optional<std::uint64_t> RowBytes(const TConnectionRow& row, TRowColumn column) {
  if (column == TRowColumn::BytesSent) return row.BytesSent;
  if (column == TRowColumn::BytesReceived) return row.BytesReceived;
  return std::nullopt;
}

std::string ByteSizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  auto value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // 1023.95 KiB would print as "1024.0 KiB": move up before rounding would reach 1024.
  while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  // Tenths by hand: printf's decimal point follows LC_NUMERIC, which the window sets from the
  // user's locale.
  const auto tenths = static_cast<std::uint64_t>(std::llround(value * 10.0));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

std::string RowDisplayText(const TConnectionRow& row, TRowColumn column) {
  if (column == TRowColumn::BytesSent || column == TRowColumn::BytesReceived) {
    const std::optional<std::uint64_t> bytes = RowBytes(row, column);
    return bytes ? ByteSizeText(*bytes) : std::string();
  }
  return RowText(row, column);
}

}  // namespace quorvex::connections
