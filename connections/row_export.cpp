/*
 * Builds the JSON, CSV and TSV outputs from row pointers. JSON and CSV take their columns from
 * ExportColumns, which keeps the order of RowColumns and drops the two byte columns unless
 * `withBytes` is set; TSV writes whatever columns the caller passes. Text cells come from RowText
 * and go through the escaping of row_text.h. Byte cells come from RowBytes and are written as
 * plain decimal, which needs no escaping in any of the three formats.
 */
#include "connections/row_export.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "connections/row_text.h"

namespace quorvex::connections {
namespace {

bool IsByteColumn(TRowColumn column) {
  return column == TRowColumn::BytesSent || column == TRowColumn::BytesReceived;
}

}  // namespace

std::vector<TRowColumn> ExportColumns(bool withBytes) {
  std::vector<TRowColumn> columns;
  for (const TRowColumnInfo& info : RowColumns) {
    if (withBytes || !IsByteColumn(info.Column)) columns.push_back(info.Column);
  }
  return columns;
}

std::string RowsAsJson(const TRowRefs& rows, bool withBytes) {
  const std::vector<TRowColumn> columns = ExportColumns(withBytes);
  std::string out = "[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A comma goes before every object except the first, so the array has no trailing comma.
    out += r == 0 ? "{" : ",{";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c != 0) out += ',';
      // The keys are the captions, escaped by JsonString like any other text.
      out += JsonString(ColumnInfo(columns[c]).Caption);
      out += ':';
      if (IsByteColumn(columns[c])) {
        const std::optional<std::uint64_t> bytes = RowBytes(*rows[r], columns[c]);
        // A row without counts gets an unquoted null, and a row with counts gets a bare number.
        out += bytes ? std::to_string(*bytes) : "null";
      } else {
        out += JsonString(RowText(*rows[r], columns[c]));
      }
    }
    out += "}";
  }
  return out + "]\n";
}

std::string RowsAsCsv(const TRowRefs& rows, bool withBytes) {
  const std::vector<TRowColumn> columns = ExportColumns(withBytes);
  // These are the UTF-8 byte order mark bytes, written once before the header record.
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c != 0) out += ',';
    out += CsvField(ColumnInfo(columns[c]).Caption);
  }
  out += "\r\n";
  for (const TConnectionRow* row : rows) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c != 0) out += ',';
      if (IsByteColumn(columns[c])) {
        const std::optional<std::uint64_t> bytes = RowBytes(*row, columns[c]);
        // A missing count leaves the field empty between its commas.
        if (bytes) out += std::to_string(*bytes);
      } else {
        out += CsvField(RowText(*row, columns[c]));
      }
    }
    out += "\r\n";
  }
  return out;
}

std::string RowsAsTsv(const TRowRefs& rows, const std::vector<TRowColumn>& columns) {
  std::string out;
  // Most rows take less than this; the text grows once or twice for the others.
  out.reserve((rows.size() + 1) * 160);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c != 0) out += '\t';
    AppendSafeText(out, ColumnInfo(columns[c]).Caption);
  }
  out += '\n';
  for (const TConnectionRow* row : rows) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c != 0) out += '\t';
      if (IsByteColumn(columns[c])) {
        const std::optional<std::uint64_t> bytes = RowBytes(*row, columns[c]);
        // The tab before this field is already written, so skipping the digits still leaves the
        // later columns in place.
        if (!bytes) continue;
        // 24 characters hold the 20 digits of the largest 64-bit count, so to_chars cannot run out
        // of room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *bytes).ptr;
        out.append(digits, end);
      } else {
        AppendSafeText(out, RowText(*row, columns[c]));
      }
    }
    out += '\n';
  }
  return out;
}

std::string TextTableAsTsv(const std::vector<std::string>& captions,
                           const std::vector<std::vector<std::string>>& texts) {
  std::string out;
  const auto appendLine = [&out](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += '\t';
      AppendSafeText(out, fields[i]);
    }
    out += '\n';
  };
  // The caption line comes first, and each line of `texts` is written with as many fields as it
  // holds.
  appendLine(captions);
  for (const std::vector<std::string>& line : texts) appendLine(line);
  return out;
}

}  // namespace quorvex::connections
