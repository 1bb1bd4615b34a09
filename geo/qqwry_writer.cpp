// The QQWry writer. Address records and texts come first (every one must start below 16 MiB,
// the reach of a u24), the index last (it is addressed by the header's u32 offsets). A location
// seen before is shared whole (mode 0x01); otherwise a country or area text seen before is
// pointed to (mode 0x02, area field 0x02) when the pointer is shorter than the text.
#include "geo/qqwry_writer.h"

#include <unordered_map>

#include "geo/qqwry.h"
#include "geo/qqwry_format.h"
#include "platform/ansi_codepage.h"
#include "platform/dotted_address.h"

namespace quorvex::geo {
namespace fmt = qqwry_format;

namespace {

// Size of a redirect in a location field: one mode byte and a u24. A text is written inline
// instead when it and its terminating zero take no more than this.
constexpr std::uint32_t kPointerBytes = 4;  // a redirect byte and a u24

// Builds one image in out_. The maps remember where texts and locations already lie so that later
// records can point at them, so one Writer serves one Write call.
class Writer {
 public:
  // Checks the input, fills the gaps, and writes a zeroed header. It then writes each record in
  // turn, so every text and record lies below the index, and ends with the index and the header's
  // two offsets.
  QQWryImage Write(const std::vector<LocationRange>& given) {
    if (given.empty()) throw QQWryWriteError("no ranges to write");
    Check(given);
    const std::vector<LocationRange> ranges = FillGaps(given);
    out_.assign(fmt::kHeaderBytes, '\0');
    std::vector<std::uint32_t> record_offsets;
    record_offsets.reserve(ranges.size());
    for (const LocationRange& range : ranges) record_offsets.push_back(WriteRecord(range));

    // The index starts right after the last record or text, and `last` is the offset of its final
    // 7-byte entry. For example, 3 ranges with first = 100 give last = 114, and the file ends at
    // 121, which must still be reachable through a u32.
    const std::uint64_t first = out_.size();
    const std::uint64_t last = first + std::uint64_t{fmt::kIndexRecordBytes} * (ranges.size() - 1);
    if (last + fmt::kIndexRecordBytes > UINT32_MAX) {
      throw QQWryWriteError("the index would lie beyond the 4 GiB that the header reaches");
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      PutU32(ranges[i].start);
      PutU24(record_offsets[i]);
    }
    // The header was reserved as 8 zero bytes and is filled only now that the index offsets are
    // known.
    SetU32(0, static_cast<std::uint32_t>(first));
    SetU32(4, static_cast<std::uint32_t>(last));
    return {std::move(out_), ranges.size(), unencodable_};
  }

 private:
  // Each range must have start <= end and must start above the previous range's end, so the ranges
  // ascend without touching or overlapping.
  static void Check(const std::vector<LocationRange>& ranges) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (ranges[i].start > ranges[i].end) Fail(ranges[i], "starts after its end");
      if (i > 0 && ranges[i].start <= ranges[i - 1].end)
        Fail(ranges[i], "overlaps or precedes the one before");
    }
  }

  [[noreturn]] static void Fail(const LocationRange& range, const std::string& what) {
    throw QQWryWriteError("range " + platform::DottedText(range.start) + "-" +
                          platform::DottedText(range.end) + " " + what);
  }

  // Encodes each distinct UTF-8 text once and caches it. References to unordered_map elements stay
  // valid when the map grows, so the country reference WriteRecord holds survives the area's
  // Encode call.
  const std::string& Encode(const LocationRange& range, const std::string& text) {
    if (const auto it = encoded_.find(text); it != encoded_.end()) return it->second;
    std::size_t four_byte = 0;
    std::optional<std::string> bytes = platform::Utf8ToAnsi(text, &four_byte);
    if (!bytes) Fail(range, "has a text that is not valid UTF-8 or has no code page 936 form");
    if (bytes->find('\0') != std::string::npos) Fail(range, "has a text with a zero character");
    if (bytes->size() > fmt::kMaxTextBytes) {
      Fail(range, "has a text longer than " + std::to_string(fmt::kMaxTextBytes) + " bytes");
    }
    // Counted only when a text is first encoded; later calls return from the cache above.
    unencodable_ += four_byte;
    return encoded_.emplace(text, std::move(*bytes)).first->second;
  }

  // A text's first byte decides how the reader takes a field; 0x01 and 0x02 mean a pointer.
  static bool LooksLikePointer(const std::string& bytes) {
    return !bytes.empty() &&
           (bytes[0] == fmt::kModeBothRedirected || bytes[0] == fmt::kModeCountryRedirected);
  }

  // Offset of a copy of `bytes` that a pointer can reach, if there is one.
  static std::optional<std::uint32_t> Find(const std::unordered_map<std::string, std::uint32_t>& at,
                                           const std::string& bytes) {
    const auto it = at.find(bytes);
    if (it == at.end()) return std::nullopt;
    return it->second;
  }

  // Offsets at or beyond 16 MiB are not recorded, so later copies are written inline instead of
  // pointing there. emplace keeps the first offset seen for a key.
  void Remember(std::unordered_map<std::string, std::uint32_t>& at, const std::string& key,
                std::uint64_t offset) {
    if (offset < fmt::kPointerLimit) at.emplace(key, static_cast<std::uint32_t>(offset));
  }

  // A text that must be reached through a pointer although nothing holds it yet.
  std::uint32_t PutStandaloneText(std::unordered_map<std::string, std::uint32_t>& at,
                                  const LocationRange& range, const std::string& bytes) {
    const std::uint64_t offset = out_.size();
    if (offset >= fmt::kPointerLimit)
      Fail(range, "lies beyond the 16 MiB that 3-byte pointers reach");
    PutText(bytes);
    Remember(at, bytes, offset);
    return static_cast<std::uint32_t>(offset);
  }

  // Returns the offset of the record that it writes for `range`, for the index. Texts written for
  // it may lie before that offset.
  std::uint32_t WriteRecord(const LocationRange& range) {
    const std::string& country = Encode(range, range.country);
    const std::string& area = Encode(range, range.area);
    std::optional<std::uint32_t> country_at = Find(country_at_, country);
    std::optional<std::uint32_t> area_at = Find(area_at_, area);
    // A text that starts with 0x01 or 0x02 cannot sit inline, because the reader would take that
    // byte as a redirect. It is therefore written on its own before the record, and the record
    // points at it.
    if (!country_at && LooksLikePointer(country)) {
      country_at = PutStandaloneText(country_at_, range, country);
    }
    if (!area_at && LooksLikePointer(area)) area_at = PutStandaloneText(area_at_, range, area);

    // The index holds this offset as a u24, so the record itself must start below 16 MiB.
    const std::uint64_t record = out_.size();
    if (record >= fmt::kPointerLimit) {
      Fail(range, "lies beyond the 16 MiB that 3-byte pointers reach: the database is too large");
    }
    PutU32(range.end);

    // With no zero inside either text, a country and an area can only produce the same key when
    // both are equal.
    std::string location_key = country;
    location_key += '\0';  // texts hold no zero, so the pair is unambiguous
    location_key += area;
    // The record is then only 8 bytes: the end address, 0x01, and a pointer to the earlier
    // location.
    if (const auto shared = Find(location_at_, location_key)) {
      PutByte(fmt::kModeBothRedirected);
      PutU24(*shared);
      return static_cast<std::uint32_t>(record);
    }

    // The location starts 4 bytes into the record, after the end address. It is remembered once
    // written, so a later record with the same pair can point here with mode 0x01.
    const std::uint64_t location = out_.size();
    // A pointer is used when the text with its zero is longer than 4 bytes, or when it must be.
    // For example, a 2-byte text takes 3 bytes inline and stays inline, and a 4-byte one takes 5
    // and is pointed to.
    if (country_at && (country.size() + 1 > kPointerBytes || LooksLikePointer(country))) {
      PutByte(fmt::kModeCountryRedirected);
      PutU24(*country_at);
    } else {
      // A text written inline becomes a pointer target for later records, if it lies below 16 MiB.
      Remember(country_at_, country, out_.size());
      PutText(country);
    }
    // The area field takes the same choice, with 0x02 as its redirect byte.
    if (area_at && (area.size() + 1 > kPointerBytes || LooksLikePointer(area))) {
      PutByte(fmt::kModeCountryRedirected);
      PutU24(*area_at);
    } else {
      Remember(area_at_, area, out_.size());
      PutText(area);
    }
    Remember(location_at_, location_key, location);
    return static_cast<std::uint32_t>(record);
  }

  void PutByte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void PutU24(std::uint32_t v) {
    for (int i = 0; i < 3; ++i) PutByte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void PutU32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) PutByte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void SetU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>(v >> (8 * i));
  }
  void PutText(const std::string& bytes) {
    out_ += bytes;
    out_ += '\0';
  }

  std::string out_;
  std::size_t unencodable_ = 0;
  std::unordered_map<std::string, std::string> encoded_;  // UTF-8 → code page 936
  std::unordered_map<std::string, std::uint32_t> country_at_;
  std::unordered_map<std::string, std::uint32_t> area_at_;
  std::unordered_map<std::string, std::uint32_t> location_at_;
};

}  // namespace

std::vector<LocationRange> FillGaps(const std::vector<LocationRange>& ranges) {
  std::vector<LocationRange> filled;
  filled.reserve(ranges.size() + 1);
  const auto gap = [&](std::uint32_t start, std::uint32_t end) {
    filled.push_back({start, end, kGapCountry, kGapArea});
  };
  // `next` is the first address not yet covered; done once the top address is.
  std::uint32_t next = 0;
  bool done = false;
  for (const LocationRange& range : ranges) {
    if (range.start > next) gap(next, range.start - 1);
    filled.push_back(range);
    // Checked before `next` is computed, because end + 1 wraps to 0 at the top address.
    done = range.end == UINT32_MAX;
    next = range.end + 1;
  }
  if (!done) gap(next, UINT32_MAX);
  return filled;
}

QQWryImage WriteQQWry(const std::vector<LocationRange>& ranges) {
  return Writer().Write(ranges);
}

void SetSourceAndVersion(std::vector<LocationRange>& ranges,
                         const std::optional<std::string>& source,
                         const std::optional<std::string>& version) {
  if (!source && !version) return;
  if (ranges.empty() || ranges.back().end != UINT32_MAX) {
    const std::uint32_t start = ranges.empty() ? 0 : ranges.back().end + 1;
    ranges.push_back({start, UINT32_MAX, "", ""});
  }
  if (source) ranges.back().country = *source;
  if (version) ranges.back().area = *version + std::string(fmt::kVersionMarker);
}

}  // namespace quorvex::geo
