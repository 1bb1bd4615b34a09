// TQQWry. The lookups follow the format's own rules step by step; what differs from a reader
// that seeks and reads the file for every field is where the bytes come from:
//
// A reader made for the window copies the file into our own memory when it is opened (one pread;
// about 1.5 ms for the 27 MB of the real database). Mapping it instead would be as fast, but a
// mapped page of a file that another program truncates while we hold it raises SIGBUS on the next
// read; a copy cannot be changed under us, so a database rewritten or cut short on disk never
// reaches the lookups of a window that stays open for days. The descriptor is closed right after
// the copy: it has nothing left to give.
//
// A reader made for one listing on the command line looks up a few hundred addresses and ends:
// it reads the 4 KiB pages its lookups touch, when they first touch them, and keeps them (about
// 1,500 pages for 300 addresses instead of 6,600 for the whole file, and no 27 MB copy in its
// peak memory). A file changed meanwhile can give it mixed bytes, which the checks below turn
// into a failed lookup, and a file cut short gives short reads, never a fault.
//
// Every read is checked against the bytes that were read: a pointer, record offset or index
// position beyond them, or a text without its terminator, makes the lookup fail with
// QQWryDataError (the window shows the lookup error text for it) instead of using bytes that are
// not there. A text longer than 1024 bytes fails the same way.
//
// Opening refuses what no database can be, before the work that it would cost: a file larger
// than kMaxFileBytes (qqwry_format.h says why) is not read at all, and a header whose index does
// not lie within the file (the first record after the last, which would wrap the count to
// hundreds of millions, or an index past the end) fails as damaged instead of being reported
// with a made-up record count.
//
// Decoded texts are cached by their offset, within a budget: the real database's distinct texts
// take about 13 MB, but a hostile file can make nearly every offset the start of a different text
// of up to 1024 bytes (4.7 GB held for a 16 MB file when nothing was let go). When the budget is
// full the cache starts over.
#include "geo/qqwry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "geo/qqwry_format.h"
#include "platform/ansi_codepage.h"
#include "platform/dotted_address.h"
#include "platform/readonly_file.h"
#include "platform/utf8_path.h"

namespace quorvex::geo {
namespace fmt = qqwry_format;

namespace {

constexpr std::size_t kTextCacheBudget = std::size_t{32} << 20;
// What one cached text costs besides its characters: the map's node and bucket, roughly.
constexpr std::size_t kTextCacheEntryBytes = 64;

std::string FullPath(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path absolute =
      std::filesystem::absolute(platform::PathFromUtf8(path), ignored);
  return absolute.empty() ? path : platform::Utf8FromPath(absolute.lexically_normal());
}

// A read within the length the file had at opening that it no longer holds: the file was cut short
// since (a reader that reads on demand sees that).
[[noreturn]] void ThrowShortRead(std::uint64_t position) {
  throw QQWryDataError("database damaged: read at " + std::to_string(position) +
                       " past the end of the file, which has become shorter");
}

}  // namespace

TQQWry::TQQWry(const std::string& cQQWryFileName, TQQWryReading reading)
    : QQWryFileName(cQQWryFileName) {
  std::error_code error;
  auto file = platform::ReadOnlyFile::Open(QQWryFileName, error);
  if (!file) throw QQWryOpenError(FullPath(QQWryFileName), error);

  const std::uint64_t size = file->Size();
  if (size > fmt::kMaxFileBytes) {
    throw QQWryOpenError(FullPath(QQWryFileName), std::make_error_code(std::errc::file_too_large),
                         std::to_string(size) +
                             " bytes is larger than any QQWry database (at most " +
                             std::to_string(fmt::kMaxFileBytes) + ")");
  }
  QQWryFileSize = static_cast<std::uint32_t>(size);
  QQWryFileStream = std::make_unique<TQQWryBytes>(std::move(*file), size, reading);
  QQWryFileLength = QQWryFileStream->Length();

  unsigned char header[fmt::kHeaderBytes] = {};
  QQWryFileStream->Read(0, header, 8);
  const auto u32 = [](const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  };
  FirstIPIndexOffset = u32(header);
  LastIPIndexOffset = u32(header + 4);
  // The index must lie whole within the bytes read. In 64 bits, so a hostile header cannot wrap.
  const std::uint64_t records =
      FirstIPIndexOffset <= LastIPIndexOffset
          ? (LastIPIndexOffset - FirstIPIndexOffset) / fmt::kIndexRecordBytes + 1
          : 0;
  if (QQWryFileLength < fmt::kHeaderBytes || records == 0 ||
      std::uint64_t{FirstIPIndexOffset} + records * fmt::kIndexRecordBytes > QQWryFileLength) {
    throw QQWryDataError(
        FullPath(QQWryFileName) + ": database damaged: the header puts the index at " +
        std::to_string(FirstIPIndexOffset) + " to " + std::to_string(LastIPIndexOffset) +
        ", which does not fit the file's " + std::to_string(QQWryFileLength) + " bytes");
  }
  IPRecordNum = static_cast<std::uint32_t>(records);
}

TQQWry::~TQQWry() = default;

std::uint8_t TQQWry::ReadByte(std::uint64_t position) const {
  if (position >= QQWryFileLength) {
    throw QQWryDataError("database damaged: read at " + std::to_string(position) +
                         " past the end of the file");
  }
  unsigned char byte = 0;
  if (QQWryFileStream->Read(position, &byte, 1) != 1) ThrowShortRead(position);
  return byte;
}

std::uint32_t TQQWry::ReadU24(std::uint64_t position) const {
  // Checked by subtraction so that a position near the top cannot overflow the sum.
  if (QQWryFileLength < 3 || position > QQWryFileLength - 3) {
    throw QQWryDataError("database damaged: read at " + std::to_string(position) +
                         " past the end of the file");
  }
  unsigned char p[3];
  if (QQWryFileStream->Read(position, p, 3) != 3) ThrowShortRead(position);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

std::uint32_t TQQWry::ReadU32(std::uint64_t position) const {
  if (QQWryFileLength < 4 || position > QQWryFileLength - 4) {
    throw QQWryDataError("database damaged: read at " + std::to_string(position) +
                         " past the end of the file");
  }
  unsigned char p[4];
  if (QQWryFileStream->Read(position, p, 4) != 4) ThrowShortRead(position);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::vector<std::string> TQQWry::SplitToList(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  pieces.emplace_back(text);
  return pieces;
}

std::uint32_t TQQWry::GetIPValue(std::string_view IP) {
  static constexpr std::uint32_t kWeights[4] = {16777216, 65536, 256, 1};
  if (IP.size() > kMaxAddressBytes) {
    throw QQWryConversionError("address of " + std::to_string(IP.size()) +
                               " bytes is longer than " + std::to_string(kMaxAddressBytes));
  }
  const std::vector<std::string> pieces = SplitToList(IP, '.');
  if (pieces.size() < 4) {
    throw QQWryIndexError("address '" + std::string(IP) + "' has fewer than four parts");
  }
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    // A decimal integer with an optional sign that fits 32 signed bits; nothing else (no
    // blanks, no hexadecimal).
    std::string_view piece = pieces[i];
    std::string_view digits = piece;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    const bool plus_then_sign = digits.size() < piece.size() && digits.starts_with('-');
    if (digits.empty() || plus_then_sign || ec != std::errc{} ||
        end != digits.data() + digits.size()) {
      throw QQWryConversionError("'" + std::string(piece) + "' in address '" + std::string(IP) +
                                 "' is not an integer");
    }
    value += static_cast<std::uint32_t>(number) * kWeights[i];  // modulo 2^32
  }
  return value;
}

std::uint32_t TQQWry::GetIPRecordID(std::string_view IP) const {
  return SearchRecord(1, IPRecordNum, GetIPValue(IP));
}

std::uint32_t TQQWry::SearchRecord(std::uint32_t low, std::uint32_t high,
                                   std::uint32_t value) const {
  // The range empties only when the address lies below the start of record `low`. For record
  // 1 that is an address below the first start: it gets record 1, as it does whenever the range
  // narrows to record 1 alone (and as a database of one record answers every address). Past
  // record 1 it can only happen in an index whose starts do not increase: no record.
  if (low > high) return low == 1 ? 1 : 0;
  const std::uint32_t mid = low + (high - low) / 2;
  // One record left is the answer whatever its start address: its start is not even read, so
  // a database of one record answers every address without comparing any.
  if (low == high) return mid;
  const std::uint32_t S = ReadU32(FirstIPIndexOffset + fmt::kIndexRecordBytes * (mid - 1));
  const std::uint32_t N = ReadU32(FirstIPIndexOffset + fmt::kIndexRecordBytes * mid);
  if (S <= value && value < N) return mid;
  if (value > S) return SearchRecord(mid + 1, high, value);
  if (value < S) return SearchRecord(low, mid - 1, value);
  return 0;  // value = S but N <= S: the start addresses do not increase
}

std::vector<std::string> TQQWry::GetIPMsg(std::uint32_t IPRecordID) const {
  if (IPRecordID < 1 || IPRecordID > IPRecordNum) {
    throw QQWryDataError("no record " + std::to_string(IPRecordID) + " (the database has " +
                         std::to_string(IPRecordNum) + ")");
  }
  const std::uint32_t index = FirstIPIndexOffset + fmt::kIndexRecordBytes * (IPRecordID - 1);
  const std::uint32_t start = ReadU32(index);
  const std::uint32_t record = ReadU24(std::uint64_t{index} + 4);
  const std::uint32_t end = ReadU32(record);
  std::vector<std::string> location = GetIPLocation(record);
  std::vector<std::string> msg;
  msg.reserve(4);
  msg.push_back(platform::DottedText(start));
  msg.push_back(platform::DottedText(end));
  msg.push_back(std::move(location[0]));
  msg.push_back(std::move(location[1]));
  return msg;
}

std::vector<std::string> TQQWry::GetIPLocation(std::uint32_t IPLocationOffset) const {
  const std::uint32_t at = IPLocationOffset + 4;
  const std::uint8_t m = ReadByte(at);
  if (m == fmt::kModeBothRedirected) {
    const std::uint32_t P = ReadU24(std::uint64_t{at} + 1);
    if (ReadByte(P) == fmt::kModeCountryRedirected) {
      const std::uint32_t Q = ReadU24(std::uint64_t{P} + 1);
      std::string country = ReadZeroString(Q).text;
      return {std::move(country), ReadAreaAt(std::uint64_t{P} + 4)};
    }
    ZeroString country = ReadZeroString(P);
    return {std::move(country.text), ReadAreaAt(country.next)};
  }
  if (m == fmt::kModeCountryRedirected) {
    const std::uint32_t Q = ReadU24(std::uint64_t{at} + 1);
    std::string country = ReadZeroString(Q).text;
    return {std::move(country), ReadAreaAt(IPLocationOffset + 8u)};
  }
  ZeroString country = ReadZeroString(at);
  return {std::move(country.text), ReadAreaAt(country.next)};
}

std::string TQQWry::ReadAreaAt(std::uint64_t offset) const {
  const std::uint8_t b = ReadByte(offset);
  if (b == 0x01 || b == 0x02) {
    const std::uint32_t R = ReadU24(offset + 1);
    if (R == 0) return std::string(fmt::kUnknownArea);
    return ReadZeroString(R).text;
  }
  return ReadZeroString(offset).text;
}

TQQWry::ZeroString TQQWry::ReadZeroString(std::uint64_t offset) const {
  const std::lock_guard lock(TextCacheLock);
  if (const auto it = TextCache.find(offset); it != TextCache.end()) return it->second;
  if (offset >= QQWryFileLength) {
    throw QQWryDataError("database damaged: text at " + std::to_string(offset) +
                         " past the end of the file");
  }
  unsigned char text[fmt::kMaxTextBytes + 1];
  const std::uint64_t available = QQWryFileLength - offset;
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(available, std::uint64_t{fmt::kMaxTextBytes} + 1));
  const std::size_t window = QQWryFileStream->Read(offset, text, wanted);
  const void* zero = std::memchr(text, 0, window);
  if (zero == nullptr) {
    throw QQWryDataError("database damaged: text at " + std::to_string(offset) +
                         (window < fmt::kMaxTextBytes + 1 ? " runs into the end of the file"
                                                          : " is longer than 1024 bytes"));
  }
  const std::size_t n = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - text);
  ZeroString decoded;
  decoded.text =
      n == 0 ? std::string() : platform::AnsiToUtf8({reinterpret_cast<const char*>(text), n});
  decoded.next = offset + n + 1;
  const std::size_t cost = kTextCacheEntryBytes + decoded.text.capacity();
  if (TextCacheBytes + cost > kTextCacheBudget) {
    TextCache.clear();
    TextCacheBytes = 0;
  }
  TextCacheBytes += cost;
  return TextCache.emplace(offset, std::move(decoded)).first->second;
}

std::string TQQWry::GetQQWryDate() const {
  const std::string area = GetIPMsg(IPRecordNum)[3];
  const auto marker = area.find(fmt::kVersionMarker);
  if (marker == std::string::npos) return {};
  return area.substr(0, marker);
}

std::string TQQWry::GetQQWryDataFrom() const {
  return GetIPMsg(IPRecordNum)[2];
}

}  // namespace quorvex::geo
