// The order of the rows by one column: numbers as numbers, addresses by their numeric value,
// texts by a collation the caller gives (the user's). Equal keys keep the table's order in both
// directions, and empty cells (or cells that are not of the column's kind) come last in both, so
// the values the user sorts for are always at the top.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connections/connection_refresh.h"
#include "connections/row_columns.h"

namespace quorvex::connections {

enum class TSortOrder : std::uint8_t { Ascending, Descending };

// Turns a text into a key whose byte order is the collation's order of the texts.
using TCollationKey = std::function<std::string(std::string_view)>;

// Indices into `rows` in the sorted order.
std::vector<std::size_t> SortedRowOrder(const std::vector<TConnectionRow>& rows, TRowColumn column,
                                        TSortOrder order, const TCollationKey& collationKey);

// The same over `count` rows held elsewhere, `rowAt(i)` being row i; they are not copied.
std::vector<std::size_t> SortedRowOrder(
    std::size_t count, const std::function<const TConnectionRow&(std::size_t)>& rowAt,
    TRowColumn column, TSortOrder order, const TCollationKey& collationKey);

}  // namespace quorvex::connections
