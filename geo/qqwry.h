// TQQWry: the reader of a QQWry location database (layout in geo/qqwry_format.h). A dotted IPv4
// address yields a record number, a record number yields the record's start and end address,
// country and area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geo/qqwry_bytes.h"
#include "geo/qqwry_errors.h"

namespace quorvex::geo {

class TQQWry {
 public:
  // Opens the file and reads the header. Throws QQWryOpenError when the file cannot be opened or
  // is larger than any database (qqwry_format::kMaxFileBytes), QQWryDataError when the header's
  // index does not lie within the file. `reading` says whether the file is copied at once or read
  // as the lookups need it (qqwry.cpp says which suits whom).
  explicit TQQWry(const std::string& cQQWryFileName, TQQWryReading reading = TQQWryReading::Copy);
  ~TQQWry();
  TQQWry(const TQQWry&) = delete;
  TQQWry& operator=(const TQQWry&) = delete;

  std::string GetQQWryFileName() const { return QQWryFileName; }
  std::uint32_t GetQQWryFileSize() const { return QQWryFileSize; }
  std::uint32_t GetIPRecordNum() const { return IPRecordNum; }

  // The last record's area text up to its first "IP数据" (empty without one); the last record's
  // country text.
  std::string GetQQWryDate() const;
  std::string GetQQWryDataFrom() const;

  // {country, area} of the address record at `IPLocationOffset`.
  std::vector<std::string> GetIPLocation(std::uint32_t IPLocationOffset) const;
  // {start, end, country, area} of record `IPRecordID` (1 to GetIPRecordNum()).
  std::vector<std::string> GetIPMsg(std::uint32_t IPRecordID) const;
  // The record that holds the address: the last one whose start is at most the address, record
  // 1 for an address below the first start, 0 when the index's start addresses do not increase
  // there. Throws QQWryAddressError.
  std::uint32_t GetIPRecordID(std::string_view IP) const;
  // Address texts longer than this are malformed, refused before they are split: four pieces of
  // 32-bit signed decimals take at most 47 bytes, and longer texts can only be pieces that are
  // ignored or damage.
  static constexpr std::size_t kMaxAddressBytes = 255;

  // The address number of a dotted text: four pieces, each a signed decimal, weighted and summed
  // modulo 2^32 (no range test; pieces after the fourth ignored). Throws QQWryIndexError for
  // fewer than four pieces, QQWryConversionError for a piece that is not an integer or a text
  // longer than kMaxAddressBytes.
  static std::uint32_t GetIPValue(std::string_view IP);

 private:
  struct ZeroString {
    std::string text;
    std::uint64_t next = 0;  // the position just past the terminating zero
  };

  static std::vector<std::string> SplitToList(std::string_view text, char separator);
  std::uint32_t SearchRecord(std::uint32_t low, std::uint32_t high, std::uint32_t value) const;
  ZeroString ReadZeroString(std::uint64_t offset) const;
  std::string ReadAreaAt(std::uint64_t offset) const;

  std::uint8_t ReadByte(std::uint64_t position) const;
  std::uint32_t ReadU24(std::uint64_t position) const;
  std::uint32_t ReadU32(std::uint64_t position) const;

  std::string QQWryFileName;
  // The file's bytes (qqwry.cpp says how they are held).
  std::unique_ptr<TQQWryBytes> QQWryFileStream;
  std::uint64_t QQWryFileLength = 0;  // bytes there are to read
  std::uint32_t QQWryFileSize = 0;
  std::uint32_t IPRecordNum = 0;
  std::uint32_t FirstIPIndexOffset = 0;
  std::uint32_t LastIPIndexOffset = 0;

  // Decoded texts by their offset: decoding costs more than the whole search. TextCacheBytes
  // keeps it within a budget (qqwry.cpp says why).
  mutable std::mutex TextCacheLock;
  mutable std::unordered_map<std::uint64_t, ZeroString> TextCache;
  mutable std::size_t TextCacheBytes = 0;
};

}  // namespace quorvex::geo
