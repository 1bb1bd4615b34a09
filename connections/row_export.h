// The rows written out as text: TSV for the clipboard and the command line, JSON and CSV for
// files. JSON and CSV carry the same fields under the same names as `quorvex-cli --format json`:
// the 12 text columns, and the two byte counts (exact numbers) when they are shown.
#pragma once

#include <string>
#include <vector>

#include "connections/connection_refresh.h"
#include "connections/row_columns.h"

namespace quorvex::connections {

using TRowRefs = std::vector<const TConnectionRow*>;

// The columns of the JSON and CSV outputs.
std::vector<TRowColumn> ExportColumns(bool withBytes);

// One array of objects on one line, then a line feed; a missing byte count is null.
std::string RowsAsJson(const TRowRefs& rows, bool withBytes);

// UTF-8 with a byte order mark (spreadsheet programs read the file as UTF-8 only with it), the
// captions as the first record, CRLF line ends (RFC 4180); a missing byte count is empty.
std::string RowsAsCsv(const TRowRefs& rows, bool withBytes);

// The captions of `columns`, then one line per row, tab-separated: each text through SafeText,
// the byte counts as exact numbers (empty for a row without them). Written straight into the one
// text it returns.
std::string RowsAsTsv(const TRowRefs& rows, const std::vector<TRowColumn>& columns);

// The captions of `columns`, then one line per row of the given texts, tab-separated, each text
// passed through SafeText so that a tab or line break inside a field cannot shift the others.
std::string TextTableAsTsv(const std::vector<std::string>& captions,
                           const std::vector<std::vector<std::string>>& texts);

}  // namespace quorvex::connections
