// The database writer: what it writes reads back through TQQWry unchanged, repeated texts are
// shared, and bad input or a database beyond the 3-byte pointers' reach is refused.
#include "geo/qqwry_writer.h"

#include <gtest/gtest.h>

#include "geo/qqwry.h"
#include "tests/geo/test_files.h"

namespace quorvex::geo {
namespace {

using quorvex::testing::TempDir;

// Reads every record of `bytes` back as ranges.
std::vector<LocationRange> ReadBack(const std::string& bytes) {
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", bytes));
  std::vector<LocationRange> ranges;
  for (std::uint32_t id = 1; id <= db.GetIPRecordNum(); ++id) {
    const std::vector<std::string> msg = db.GetIPMsg(id);
    LocationRange range{TQQWry::GetIPValue(msg[0]), TQQWry::GetIPValue(msg[1]), msg[2], msg[3]};
    ranges.push_back(range);
    EXPECT_EQ(db.GetIPRecordID(msg[0]), id);
    EXPECT_EQ(db.GetIPRecordID(msg[1]), id);
  }
  return ranges;
}

TEST(QQWryWriter, WhatItWritesReadsBackUnchanged) {
  const std::vector<LocationRange> ranges = {
      {0, 0x00FFFFFF, "", ""},
      {0x01000000, 0x01000000, "中国", "北京"},
      {0x01000001, 0x01000005, "中国", "北京"},          // the whole location again
      {0x01000006, 0x010000FF, "中国", "上海电信"},      // the country again
      {0x01000100, 0x010001FF, "美国", "北京"},          // the area again
      {0x01000300, 0x010003FF, "A,\"B\"\n", "C"},        // a gap before it; CSV specials
      {0x01000400, 0x01000400, "\x01lead", "\x02lead"},  // texts that look like pointers
      {0x01000401, 0x01000401, "\x01lead", "\x02lead"},
      {0x01000402, 0x01000402, "x", "\x01"},
      {0x01000403, 0x01000403, "\x02", "y"},
      {0x01000404, 0x01000404, "x", "\x01"},
      {0x01000405, 0x01000405, "\x02", "y"},
      {0x01000406, 0x01000406, std::string(1024, 'z'), std::string(1024, 'z')},
      {0x01000407, 0x01000407, "€ and 😀", "𠀀"},  // outside code page 936 or not
      {0x02000000, 0xFFFFFFFF, "纯真网络", "2026年09月16日IP数据"},
  };
  const QQWryImage image = WriteQQWry(ranges);
  std::vector<LocationRange> expected = ranges;
  expected.insert(expected.begin() + 5, {0x01000200, 0x010002FF, kGapCountry, kGapArea});
  expected.insert(expected.end() - 1, {0x01000408, 0x01FFFFFF, kGapCountry, kGapArea});
  EXPECT_EQ(ReadBack(image.bytes), expected);
  EXPECT_EQ(image.records, expected.size());
  EXPECT_EQ(image.unencodable, 2u);  // 😀 and 𠀀; € is code page 936's 0x80
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", image.bytes));
  EXPECT_EQ(db.GetQQWryDate(), "2026年09月16日");
  EXPECT_EQ(db.GetQQWryDataFrom(), "纯真网络");
}

TEST(QQWryWriter, ARepeatedLocationCostsOnlyItsAddressRecord) {
  std::vector<LocationRange> ranges;
  for (std::uint32_t i = 0; i < 1000; ++i) ranges.push_back({i * 2, i * 2 + 1, "中国", "北京"});
  const std::string bytes = WriteQQWry(ranges).bytes;
  // Header, the first record (end, "中国", "北京"), 999 records of end + redirect, the record
  // of the gap after them (end, "【未知数据】", empty area), the index.
  EXPECT_EQ(bytes.size(), 8u + (4 + 5 + 5) + 999 * 8 + (4 + 13 + 1) + 1001 * 7);
  ranges.push_back({2000, 0xFFFFFFFF, kGapCountry, kGapArea});
  EXPECT_EQ(ReadBack(bytes), ranges);
}

struct RejectCase {
  const char* name;
  std::vector<LocationRange> ranges;
  const char* message;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class QQWryWriterRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(QQWryWriterRejectTest, RefusesWithAClearMessage) {
  try {
    WriteQQWry(GetParam().ranges);
    ADD_FAILURE() << "wrote a database";
  } catch (const QQWryWriteError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QQWryWriterRejectTest,
    ::testing::Values(
        RejectCase{"Empty", {}, "no ranges"},
        RejectCase{"Reversed", {{5, 4, "", ""}}, "0.0.0.5-0.0.0.4 starts after its end"},
        RejectCase{"Overlap", {{0, 10, "", ""}, {10, 20, "", ""}}, "0.0.0.10-0.0.0.20 overlaps"},
        RejectCase{"Disorder", {{10, 20, "", ""}, {0, 5, "", ""}}, "overlaps or precedes"},
        RejectCase{"TextTooLong", {{0, 1, std::string(1025, 'z'), ""}}, "longer than 1024"},
        RejectCase{"InvalidUtf8", {{0, 1, "\xC0\x80", ""}}, "not valid UTF-8"},
        RejectCase{"ZeroCharacter", {{0, 1, std::string("a\0b", 3), ""}}, "zero character"}),
    [](const auto& info) { return info.param.name; });

TEST(QQWryWriter, RefusesADatabaseBeyondThePointersReach) {
  // 17000 distinct 1000-byte texts need more than the 16 MiB that a u24 reaches.
  std::vector<LocationRange> ranges;
  for (std::uint32_t i = 0; i < 17000; ++i) {
    std::string text(1000, 'a');
    text.replace(0, std::to_string(i).size(), std::to_string(i));
    ranges.push_back({i, i, text, ""});
  }
  EXPECT_THROW(WriteQQWry(ranges), QQWryWriteError);
  ranges.resize(16000);                                          // 16 MB of texts still fit
  EXPECT_EQ(ReadBack(WriteQQWry(ranges).bytes).size(), 16001u);  // and the gap after them
}

// Every address belongs to exactly one record: what the ranges leave uncovered, at either end or
// between two of them (one address wide or more), gets a gap record.
TEST(QQWryWriter, FillsEveryGapWithAGapRecord) {
  const LocationRange a{0, 9, "a", ""}, b{11, 20, "b", ""}, c{30, 0xFFFFFFFF, "c", ""};
  const auto gap = [](std::uint32_t start, std::uint32_t end) {
    return LocationRange{start, end, kGapCountry, kGapArea};
  };
  const struct {
    std::vector<LocationRange> given, read;
  } cases[] = {
      {{a, b, c}, {a, gap(10, 10), b, gap(21, 29), c}},
      {{b}, {gap(0, 10), b, gap(21, 0xFFFFFFFF)}},
      {{c}, {gap(0, 29), c}},
      {{a}, {a, gap(10, 0xFFFFFFFF)}},
      {{{0, 0xFFFFFFFF, "all", ""}}, {{0, 0xFFFFFFFF, "all", ""}}},
      {{{0xFFFFFFFF, 0xFFFFFFFF, "top", ""}},
       {gap(0, 0xFFFFFFFE), {0xFFFFFFFF, 0xFFFFFFFF, "top", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBack(WriteQQWry(c.given).bytes), c.read);
}

struct SourceCase {
  const char* name;
  std::vector<LocationRange> before;
  std::optional<std::string> source, version;
  std::vector<LocationRange> after;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
};

class SourceAndVersionTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceAndVersionTest, LandInTheLastRecord) {
  std::vector<LocationRange> ranges = GetParam().before;
  SetSourceAndVersion(ranges, GetParam().source, GetParam().version);
  EXPECT_EQ(ranges, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceAndVersionTest,
    ::testing::Values(
        SourceCase{"Neither", {{0, 5, "a", "b"}}, {}, {}, {{0, 5, "a", "b"}}},
        SourceCase{"Appended",
                   {{0, 5, "a", "b"}},
                   "src",
                   "2026",
                   {{0, 5, "a", "b"}, {6, 0xFFFFFFFF, "src", "2026IP数据"}}},
        SourceCase{
            "Replaced", {{0, 0xFFFFFFFF, "a", "b"}}, "src", {}, {{0, 0xFFFFFFFF, "src", "b"}}},
        SourceCase{"VersionOnly", {}, {}, "v1", {{0, 0xFFFFFFFF, "", "v1IP数据"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvex::geo
