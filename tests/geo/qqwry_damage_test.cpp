// Damaged databases: every kind of damage past the header (which opening checks) makes the
// lookup fail (the location text becomes the lookup error text) without reading a byte that is
// not in the file. Run under ASan and UBSan.
#include <gtest/gtest.h>
#include <malloc.h>  // mallinfo2 with glibc, _heapwalk with the Windows C runtime

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "geo/location_db.h"
#include "geo/qqwry.h"
#include "geo/qqwry_writer.h"
#include "platform/ansi_codepage.h"
#include "platform/dotted_address.h"
#include "tests/geo/test_files.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEX_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEX_TEST_ASAN 1
#endif

#ifdef QUORVEX_TEST_ASAN
// ASan's allocator keeps its own books (sanitizer/allocator_interface.h).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quorvex::geo {
namespace {

// Bytes the program holds on the heap now.
std::size_t LiveHeapBytes() {
#if defined(QUORVEX_TEST_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
  _HEAPINFO entry{};
  std::size_t used = 0;
  while (::_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

using quorvex::testing::Bytes;
using quorvex::testing::TempDir;

constexpr const char* kBadAddress = "IP地址格式不对!";

// One record at offset 8: end address, then `body`; the index follows; `record` overrides the
// index's record offset.
std::string OneRecord(const Bytes& body, std::uint32_t record = 8) {
  const auto index = static_cast<std::uint32_t>(8 + 4 + body.Size());
  return Bytes().U32(index).U32(index).U32(0xFFFFFFFF).Raw(body.Str()).U32(0).U24(record).Str();
}

// Two records; `gap` zero bytes after the header put their texts and the index that far on.
std::string TwoRecords(std::uint32_t gap = 0) {
  return Bytes()
      .U32(8 + gap + 16)
      .U32(8 + gap + 16 + 7)
      .Raw(std::string(gap, '\0'))
      .U32(0x00FFFFFF)
      .Text("A")
      .Text("B")
      .U32(0xFFFFFFFF)
      .Text("C")
      .Text("D")
      .U32(0)
      .U24(8 + gap)
      .U32(0x01000000)
      .U24(8 + gap + 8)
      .Str();
}

// Index first, then a record whose area text runs into the end of the file.
std::string TextWithoutTerminator() {
  return Bytes().U32(8).U32(8).U32(0).U24(15).U32(0xFFFFFFFF).Text("A").Raw("BBBB").Str();
}

struct DamageCase {
  const char* name;
  std::string bytes;
  const char* address;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

// Each kind of damage, with the file copied at opening and read on demand.
class DamageTest : public ::testing::TestWithParam<std::tuple<DamageCase, TQQWryReading>> {};

TEST_P(DamageTest, TheLookupFailsCleanly) {
  const auto& [damage, reading] = GetParam();
  TempDir dir;
  const std::string path = dir.Write("QQWry.Dat", damage.bytes);
  TLocationDatabase db;
  db.Open(path, reading);
  ASSERT_TRUE(db.QQWryLoaded());
  EXPECT_EQ(db.GetIPtoAdder(damage.address), kBadAddress);
  const TQQWry& reader = *db.QQWryDb();
  EXPECT_THROW(reader.GetIPMsg(reader.GetIPRecordID(damage.address)), QQWryDataError);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamageTest,
    ::testing::Combine(
        ::testing::Values(
            DamageCase{"RecordOffsetBeyondEnd", OneRecord(Bytes().Text("A").Text("B"), 0xFFFFF0),
                       "1.2.3.4"},
            DamageCase{"RecordOffsetAtLastBytes", OneRecord(Bytes().Text("A").Text("B"), 21),
                       "1.2.3.4"},
            DamageCase{"CountryPointerBeyondEnd", OneRecord(Bytes().U8(2).U24(0xFFFFFF).Text("B")),
                       "1.2.3.4"},
            DamageCase{"TargetBeyondEnd", OneRecord(Bytes().U8(1).U24(0x00FFFF)), "1.2.3.4"},
            DamageCase{"TargetPointerBeyondEnd",
                       OneRecord(Bytes().U8(1).U24(16).U8(2).U24(0x10000)), "1.2.3.4"},
            DamageCase{"AreaPointerBeyondEnd", OneRecord(Bytes().Text("A").U8(2).U24(0xABCDEF)),
                       "1.2.3.4"},
            DamageCase{"ModeByteAtEnd", Bytes().U32(8).U32(8).U32(0).U24(15).U32(0).Str(),
                       "1.2.3.4"},
            DamageCase{"ShortPointerAtEnd",
                       Bytes().U32(8).U32(8).U32(0).U24(15).U32(0).U8(2).U8(9).Str(), "1.2.3.4"},
            DamageCase{"TextWithoutTerminator", TextWithoutTerminator(), "1.2.3.4"},
            DamageCase{"TextLongerThan1024Bytes",
                       OneRecord(Bytes().Text(std::string(1025, 'x')).Text("B")), "1.2.3.4"},
            DamageCase{"StartsDoNotIncrease",
                       Bytes()
                           .U32(16)
                           .U32(37)
                           .U32(0xFFFFFFFF)
                           .Text("A")
                           .Text("B")
                           .U32(0)
                           .U24(8)
                           .U32(10)
                           .U24(8)
                           .U32(10)
                           .U24(8)
                           .U32(30)
                           .U24(8)
                           .Str(),
                       "0.0.0.10"}),
        ::testing::Values(TQQWryReading::Copy, TQQWryReading::OnDemand)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == TQQWryReading::Copy ? "_Copied" : "_ReadOnDemand");
    });

TEST(QQWryDamage, RecordNumbersOutsideTheIndexFail) {
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", TwoRecords()));
  EXPECT_THROW(db.GetIPMsg(0), QQWryDataError);
  EXPECT_THROW(db.GetIPMsg(3), QQWryDataError);
  EXPECT_THROW(db.GetIPMsg(0xFFFFFFFF), QQWryDataError);
  EXPECT_EQ(db.GetIPMsg(2)[2], "C");
}

TEST(QQWryDamage, TheSummaryOfADamagedDatabaseFailsButLookupsGoOn) {
  // The last record's texts are damaged, the first record's are sound.
  TempDir dir;
  std::string bytes = TwoRecords();
  bytes[16 + 4] = 2;  // record 2 becomes country-redirected...
  bytes[16 + 5] = '\xFF';
  bytes[16 + 6] = '\xFF';
  bytes[16 + 7] = '\x7F';  // ...to an offset beyond the file
  TLocationDatabase db;
  db.Open(dir.Write("QQWry.Dat", bytes));
  EXPECT_THROW(db.Summary(), QQWryDataError);
  EXPECT_EQ(db.GetIPtoAdder("0.1.2.3"), "AB");
  EXPECT_EQ(db.GetIPtoAdder("9.9.9.9"), kBadAddress);
}

TEST(QQWryDamage, AFileTruncatedOrRewrittenWhileOpenChangesNothing) {
  TempDir dir;
  const std::string path = dir.Write("QQWry.Dat", TwoRecords());
  TLocationDatabase db;
  db.Open(path);
  std::filesystem::resize_file(path, 0);
  EXPECT_EQ(db.GetIPtoAdder("0.1.2.3"), "AB");
  {
    std::ofstream garbage(path, std::ios::binary | std::ios::trunc);
    garbage << std::string(4096, '\xFF');
  }
  EXPECT_EQ(db.GetIPtoAdder("9.9.9.9"), "CD");
  EXPECT_EQ(db.Summary(),
            "数据库大小:" + std::to_string(TwoRecords().size()) + "字节 数据共:2条  数据库版本:");
}

// Two records whose texts and index lie past the first 8 KiB, so that a reader that reads on demand
// has read none of them when it is opened (it reads the header's page only).
std::string TwoRecordsAfterAGap() {
  return TwoRecords(8192);
}

// Read on demand, the file is not held: cut short or overwritten while open, it makes the lookups
// that need the lost bytes fail with the lookup error text, and nothing reads past what the file
// gave. Pages read before stay as they were read.
TEST(QQWryDamage, AFileReadOnDemandThatIsCutShortOrOverwrittenFailsLookupsCleanly) {
  TempDir dir;
  const std::string path = dir.Write("QQWry.Dat", TwoRecordsAfterAGap());
  TLocationDatabase db;
  db.Open(path, TQQWryReading::OnDemand);
  ASSERT_TRUE(db.QQWryLoaded());
  EXPECT_EQ(db.QQWryDb()->GetIPRecordNum(), 2u);
  std::filesystem::resize_file(path, 4096);
  EXPECT_EQ(db.GetIPtoAdder("0.1.2.3"), kBadAddress);
  EXPECT_THROW(db.Summary(), QQWryDataError);

  const std::string path2 = dir.Write("QQWry2.Dat", TwoRecordsAfterAGap());
  TLocationDatabase db2;
  db2.Open(path2, TQQWryReading::OnDemand);
  EXPECT_EQ(db2.GetIPtoAdder("9.9.9.9"), "CD");  // reads the index's and the records' pages
  {
    std::ofstream garbage(path2, std::ios::binary | std::ios::trunc);
    garbage << std::string(TwoRecordsAfterAGap().size(), '\xFF');
  }
  EXPECT_EQ(db2.GetIPtoAdder("0.1.2.3"), "AB");  // from the pages read before
}

// A database of many pages answers every record the same whether it was copied or is read on
// demand, also where values and texts straddle the pages' edges.
TEST(QQWryReading, CopiedAndReadOnDemandGiveTheSameAnswers) {
  std::vector<LocationRange> ranges;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    ranges.push_back({i * 1000, i * 1000 + 499, "国家" + std::to_string(i % 37),
                      std::string(i % 11, 'a') + "地区" + std::to_string(i)});
  }
  TempDir dir;
  const std::string path = dir.Write("QQWry.Dat", WriteQQWry(FillGaps(ranges)).bytes);
  const TQQWry copied(path, TQQWryReading::Copy);
  const TQQWry onDemand(path, TQQWryReading::OnDemand);
  ASSERT_GT(copied.GetQQWryFileSize(), 16u * 4096);
  ASSERT_EQ(copied.GetIPRecordNum(), onDemand.GetIPRecordNum());
  for (std::uint32_t id = 1; id <= copied.GetIPRecordNum(); ++id) {
    ASSERT_EQ(copied.GetIPMsg(id), onDemand.GetIPMsg(id)) << id;
  }
  for (std::uint32_t i = 0; i < 3000; i += 7) {
    const std::string address = platform::DottedText(i * 1000 + 250);
    ASSERT_EQ(copied.GetIPRecordID(address), onDemand.GetIPRecordID(address)) << address;
  }
}

// A hostile file can make almost every offset the start of a distinct text of up to 1024 bytes:
// here 100,000 records at consecutive offsets each begin a different inline country text. A
// reader that kept every decoded text would hold about 80 MB for this 1 MB file (4.7 GB for a
// 16 MB one); the texts it keeps must stay within a fixed budget.
TEST(QQWryDamage, TextsOfAHostileFileDoNotPileUpInMemory) {
  constexpr std::uint32_t kRecords = 100000;
  std::string texts(kRecords + 2048, '\xB0');  // pairs of 0xB0 decode to one CJK character
  for (std::size_t i = 1024; i < texts.size(); i += 1025) texts[i] = '\0';
  texts.back() = '\0';
  Bytes b;
  const auto first = static_cast<std::uint32_t>(8 + texts.size());
  b.U32(first).U32(first + 7 * (kRecords - 1)).Raw(texts);
  for (std::uint32_t k = 0; k < kRecords; ++k) b.U32(k * 16).U24(8 + k);
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", b.Str()));

  const std::size_t before = LiveHeapBytes();
  std::size_t decoded = 0;
  for (std::uint32_t id = 1; id <= kRecords; ++id) decoded += db.GetIPMsg(id)[2].size();
  const std::size_t held = LiveHeapBytes() - before;
  ASSERT_GT(decoded, std::size_t{60} << 20);  // the walk met that many texts
  EXPECT_LT(held, std::size_t{48} << 20) << "bytes held after the walk: " << held;
  // The texts still come out right after the reader has let go of some.
  for (const std::uint32_t id : {1u, kRecords / 2, kRecords}) {
    const std::size_t at = id - 1 + 4;  // each country follows its record's end address
    const std::string bytes = texts.substr(at, texts.find('\0', at) - at);
    EXPECT_EQ(db.GetIPMsg(id)[2], platform::AnsiToUtf8(bytes)) << id;
  }
}

}  // namespace
}  // namespace quorvex::geo
