// The find filter: a row is kept when the text occurs, ignoring case, in one of its searched
// columns (image name, path, addresses, ports, state, location, remote host name). The folded
// texts of a row are built once per refresh, so typing costs only the substring searches.
#pragma once

#include <string>
#include <string_view>

#include "connections/connection_refresh.h"

namespace quorvex::connections {

// Lower case of a UTF-8 text by the simple Unicode case mapping (platform/case_mapping.h); bytes
// that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view utf8);

// The folded texts of the row's searched columns, each followed by a NUL.
std::string RowSearchText(const TConnectionRow& row);

class TRowFilter {
 public:
  explicit TRowFilter(std::string_view text);
  // An empty text keeps every row.
  bool Empty() const noexcept { return needle_.empty(); }
  // `searchText` is RowSearchText of the row.
  bool Matches(std::string_view searchText) const;

 private:
  std::string needle_;
  bool matchesNothing_ = false;
};

}  // namespace quorvex::connections
