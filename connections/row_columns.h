// The fields of a connection row as columns: the caption (PID), the 11 sub-items, and the two byte
// counts beside them. Their captions are the names of the fields in every output (the window's
// list, TSV, JSON and CSV); the short ASCII names are for the command line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "connections/connection_refresh.h"

namespace quorvex::connections {

enum class TRowColumn : std::uint8_t {
  Pid,
  ImageName,
  Protocol,
  ComputerName,
  LocalAddress,
  LocalPort,
  RemoteServer,
  RemoteAddress,
  RemotePort,
  State,
  Location,
  ImagePath,
  BytesSent,
  BytesReceived,
};

// How a column's cells compare when the rows are sorted.
enum class TSortKind : std::uint8_t { Number, Address, Text };

struct TRowColumnInfo {
  TRowColumn Column;
  std::string_view Caption;
  std::string_view Name;
  TSortKind Kind;
  bool Searched;  // the find text is looked for in this column
};

inline constexpr std::size_t kTextColumnCount = 12;  // Pid .. ImagePath, every row has them

inline constexpr std::array<TRowColumnInfo, 14> RowColumns{{
    {TRowColumn::Pid, "PID", "pid", TSortKind::Number, false},
    {TRowColumn::ImageName, "程序名称", "name", TSortKind::Text, true},
    {TRowColumn::Protocol, "协议", "protocol", TSortKind::Text, false},
    {TRowColumn::ComputerName, "本地主机", "host", TSortKind::Text, false},
    {TRowColumn::LocalAddress, "本地IP", "local-ip", TSortKind::Address, true},
    {TRowColumn::LocalPort, "本地端口", "local-port", TSortKind::Number, true},
    {TRowColumn::RemoteServer, "远程服务器", "server", TSortKind::Text, true},
    {TRowColumn::RemoteAddress, "远程IP", "remote-ip", TSortKind::Address, true},
    {TRowColumn::RemotePort, "远程端口", "remote-port", TSortKind::Number, true},
    {TRowColumn::State, "状态", "state", TSortKind::Text, true},
    {TRowColumn::Location, "地址", "location", TSortKind::Text, true},
    {TRowColumn::ImagePath, "文件路径", "path", TSortKind::Text, true},
    {TRowColumn::BytesSent, "已发送", "sent", TSortKind::Number, false},
    {TRowColumn::BytesReceived, "已接收", "received", TSortKind::Number, false},
}};

inline const TRowColumnInfo& ColumnInfo(TRowColumn column) {
  return RowColumns[static_cast<std::size_t>(column)];
}

// The column with this ASCII name or caption.
std::optional<TRowColumn> RowColumnByName(std::string_view name);

// The text of a text column (Pid .. ImagePath); empty for the byte columns.
const std::string& RowText(const TConnectionRow& row, TRowColumn column);

// The count of a byte column; nothing for the other columns and for rows without counts.
std::optional<std::uint64_t> RowBytes(const TConnectionRow& row, TRowColumn column);

// A byte count as people read it: "512 B", "1.5 KiB", "20.0 MiB", "3.2 GiB".
std::string ByteSizeText(std::uint64_t bytes);

// The text a column shows for the row: the field itself, or the byte count as ByteSizeText, or
// nothing when the row has no count.
std::string RowDisplayText(const TConnectionRow& row, TRowColumn column);

}  // namespace quorvex::connections
