// The QQWry database layout, shared by the reader and the writer.
//
// All integers little-endian. Header at 0: u32 offset of the first index record, u32 offset of
// the last. Index: 7-byte records (u32 start address, u24 offset of the address record), start
// addresses strictly increasing. Address record: u32 end address, then the location:
//   mode 0x01: u24 pointer P; at P either 0x02 + u24 country pointer with the area field at P+4,
//              or the country text with the area field right after its terminating zero;
//   mode 0x02: u24 country pointer; the area field at offset 8 of the record;
//   otherwise: the country text inline at offset 4, the area field right after it.
// Area field: 0x01 or 0x02 + u24 pointer (0 = kUnknownArea), otherwise the area text itself.
// Texts: code page 936, zero-terminated, at most kMaxTextBytes before the zero. The last record
// carries the source (country) and the version before kVersionMarker (area).
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvex::geo::qqwry_format {

inline constexpr std::uint32_t kHeaderBytes = 8;
inline constexpr std::uint32_t kIndexRecordBytes = 7;
inline constexpr std::uint8_t kModeBothRedirected = 0x01;
inline constexpr std::uint8_t kModeCountryRedirected = 0x02;
inline constexpr std::uint32_t kMaxTextBytes = 1024;
// Everything reached through a u24 pointer lies below this offset.
inline constexpr std::uint32_t kPointerLimit = 1u << 24;
// The largest file the reader opens. Address records and texts must start below 16 MiB (u24
// pointers); every range has its own address record of at least 8 bytes (end address, mode 0x01,
// pointer), so at most 2 Mi ranges, whose index takes at most 14 MiB more: a database laid out
// as the format intends stays under about 31 MiB (today's real one has 27 MB). The header's u32
// offsets would let a damaged or hostile file claim up to 4 GiB; twice the real limit leaves
// room for padding or an index that shares address records.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

inline constexpr std::string_view kUnknownArea = "未知地区";
inline constexpr std::string_view kVersionMarker = "IP数据";

}  // namespace quorvex::geo::qqwry_format
