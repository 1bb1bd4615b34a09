// The columns of the connection list: caption and width in pixels at 96 dpi, or kAutoWidth for a
// column fitted to the widest text among its cells (the caption does not count).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "connections/connection_refresh.h"

namespace quorvex::app {

inline constexpr int kAutoWidth = -1;

struct TListColumn {
  std::string_view Caption;
  int Width;
};

inline constexpr std::array<TListColumn, 13> ListColumns{{
    {"PID", 60},
    {"程序名称", kAutoWidth},
    {"协议", 40},
    {"本地主机", kAutoWidth},
    {"本地IP", kAutoWidth},
    {"本地端口", 60},
    {"远程服务器", kAutoWidth},
    {"远程IP", kAutoWidth},
    {"远程端口", 60},
    {"状态", kAutoWidth},
    {"地址", kAutoWidth},
    {"文件路径", kAutoWidth},
    {"", 50},
}};

// Text of a row in a column: the caption in column 0, sub-item c - 1 in column c, nothing in the
// last column.
inline const std::string& CellText(const connections::TConnectionRow& row, std::size_t column) {
  static const std::string kEmpty;
  if (column == 0) return row.Caption;
  if (column <= row.SubItems.size()) return row.SubItems[column - 1];
  return kEmpty;
}

}  // namespace quorvex::app
