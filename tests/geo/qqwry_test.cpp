// TQQWry on hand-made databases: the worked example of the format byte for byte, address texts,
// the record search, the location forms, the database facts and opening.
#include "geo/qqwry.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "geo/qqwry_format.h"
#include "platform/ansi_codepage.h"
#include "tests/geo/test_files.h"

namespace quorvex::geo {
namespace {

using quorvex::testing::Bytes;
using quorvex::testing::TempDir;
using quorvex::testing::WorkedExample;
using Msg = std::vector<std::string>;

TEST(QQWryWorkedExample, MatchesTheDocumentedBytesAndAnswers) {
  const std::string bytes = WorkedExample();
  // The rows of the documented table, in order.
  const char* const rows[] = {
      "20 00 00 00", "27 00 00 00",          "FF FF FF 00",         "41 00",
      "42 00",       "FF FF FF FF",          "01 18 00 00",         "02 0C 00 00",
      "02 00 00 00", "00 00 00 00 08 00 00", "00 00 00 01 10 00 00"};
  std::string expected;
  for (const char* row : rows) {
    for (const char* p = row; *p != '\0'; p += (p[2] == ' ' ? 3 : 2)) {
      expected += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    }
  }
  ASSERT_EQ(bytes, expected);
  ASSERT_EQ(bytes.size(), 0x2Eu);

  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", bytes));
  EXPECT_EQ(db.GetIPRecordNum(), 2u);
  EXPECT_EQ(db.GetQQWryFileSize(), 46u);
  EXPECT_EQ(db.GetIPRecordID("0.1.2.3"), 1u);
  EXPECT_EQ(db.GetIPMsg(1), (Msg{"0.0.0.0", "0.255.255.255", "A", "B"}));
  EXPECT_EQ(db.GetIPRecordID("9.9.9.9"), 2u);
  EXPECT_EQ(db.GetIPMsg(2), (Msg{"1.0.0.0", "255.255.255.255", "A", "未知地区"}));
  EXPECT_EQ(db.GetIPLocation(0x08), (Msg{"A", "B"}));
  EXPECT_EQ(db.GetQQWryDate(), "");
  EXPECT_EQ(db.GetQQWryDataFrom(), "A");
  EXPECT_EQ(db.GetQQWryFileName(), dir.Path("QQWry.Dat"));
}

TEST(QQWryWorkedExample, EveryCallReturnsANewList) {
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", WorkedExample()));
  Msg first = db.GetIPMsg(1);
  first[2] = "changed";
  first.clear();
  EXPECT_EQ(db.GetIPMsg(1), (Msg{"0.0.0.0", "0.255.255.255", "A", "B"}));
}

struct ValueCase {
  const char* text;
  std::uint32_t value;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.text; }
};

class GetIPValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(GetIPValueTest, AddsWeightedPiecesModulo2To32) {
  EXPECT_EQ(TQQWry::GetIPValue(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GetIPValueTest,
    ::testing::Values(ValueCase{"1.2.3.4", 16909060u}, ValueCase{"0.0.0.0", 0u},
                      ValueCase{"255.255.255.255", 4294967295u},
                      ValueCase{"1.2.3.4.5", 16909060u},  // pieces after the fourth ignored
                      ValueCase{"1.2.3.4.x.", 16909060u},
                      ValueCase{"1.256.0.0", 33554432u},  // = 2.0.0.0: no range test
                      ValueCase{"-1.0.0.0", 4278190080u}, ValueCase{"+1.0.0.0", 16777216u},
                      ValueCase{"0.0.0.-1", 4294967295u}, ValueCase{"001.02.0.0", 16908288u},
                      ValueCase{"-2147483648.0.0.0", 0u},
                      ValueCase{"2147483647.0.0.0", 4278190080u}));

struct FailureCase {
  const char* text;
  bool index_failure;  // else a conversion failure
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.text; }
};

class GetIPValueFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GetIPValueFailureTest, FailsWithTheRightKind) {
  const FailureCase& c = GetParam();
  if (c.index_failure) {
    EXPECT_THROW(TQQWry::GetIPValue(c.text), QQWryIndexError) << c.text;
  } else {
    EXPECT_THROW(TQQWry::GetIPValue(c.text), QQWryConversionError) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GetIPValueFailureTest,
    ::testing::Values(FailureCase{"1.2.3", true}, FailureCase{"", true},
                      FailureCase{"a.b.c", true},  // too few pieces wins over conversion
                      FailureCase{"1.2.3.", false}, FailureCase{"a.b.c.d", false},
                      FailureCase{"1..2.3", false}, FailureCase{" 1.2.3.4", false},
                      FailureCase{"1.2.3.4 ", false}, FailureCase{"0x1.0.0.0", false},
                      FailureCase{"2147483648.0.0.0", false}, FailureCase{"+-1.0.0.0", false},
                      FailureCase{"-.0.0.0", false}, FailureCase{"1.2.3.4e0", false}));

// The length bound comes before the split: at the bound the ignored pieces are ignored, one byte
// over it (or ten million dots) the text is malformed.
TEST(GetIPValueBound, AddressLongerThanTheBoundIsMalformed) {
  const std::string at_bound = "1.2.3.4" + std::string(TQQWry::kMaxAddressBytes - 7, '.');
  EXPECT_EQ(TQQWry::GetIPValue(at_bound), 16909060u);
  EXPECT_THROW(TQQWry::GetIPValue(at_bound + "."), QQWryConversionError);
  EXPECT_THROW(TQQWry::GetIPValue(std::string(10'000'000, '.')), QQWryConversionError);
}

// A database whose records start at `starts` (each record inline "A"/"B", end = start).
std::string Database(const std::vector<std::uint32_t>& starts) {
  Bytes b;
  b.U32(0).U32(0);
  std::vector<std::uint32_t> offsets;
  for (const std::uint32_t start : starts) {
    offsets.push_back(static_cast<std::uint32_t>(b.Size()));
    b.U32(start).Text("A").Text("B");
  }
  const auto first = static_cast<std::uint32_t>(b.Size());
  for (std::size_t i = 0; i < starts.size(); ++i) b.U32(starts[i]).U24(offsets[i]);
  std::string bytes = b.Str();
  const std::uint32_t last = first + 7 * static_cast<std::uint32_t>(starts.size() - 1);
  std::memcpy(bytes.data(), &first, 4);  // little-endian host, as the tests run on x86-64/arm64
  std::memcpy(bytes.data() + 4, &last, 4);
  return bytes;
}

struct SearchCase {
  std::vector<std::uint32_t> starts;
  const char* address;
  std::uint32_t record;  // 0: no record
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.address; }
};

class SearchRecordTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchRecordTest, FindsTheRecordByStartAddressesAlone) {
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", Database(GetParam().starts)));
  EXPECT_EQ(db.GetIPRecordID(GetParam().address), GetParam().record) << GetParam().address;
}

const std::vector<std::uint32_t> kFour = {0x0A000000, 0x0A000100, 0x0A000200, 0x0B000000};

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchRecordTest,
    ::testing::Values(SearchCase{kFour, "10.0.0.0", 1},    // equal to a start
                      SearchCase{kFour, "10.0.0.255", 1},  // one below the next start
                      SearchCase{kFour, "10.0.1.0", 2}, SearchCase{kFour, "10.0.2.9", 3},
                      SearchCase{kFour, "11.0.0.0", 4},
                      SearchCase{kFour, "200.0.0.1", 4},      // above the last start
                      SearchCase{kFour, "9.255.255.255", 1},  // below the first start: record 1
                      SearchCase{kFour, "0.0.0.0", 1},
                      SearchCase{{10, 20}, "0.0.0.9", 1},      // the range empties
                      SearchCase{{0x0A000000}, "0.0.0.0", 1},  // one record answers everything
                      SearchCase{{0x0A000000}, "255.1.1.1", 1},
                      // start addresses that do not increase: the search gives no record
                      SearchCase{{0, 10, 10, 30}, "0.0.0.10", 0},
                      SearchCase{{0, 10, 10, 30}, "0.0.0.31", 4}));

TEST(QQWrySearch, AnAddressInAGapAfterARecordsEndGetsThatRecord) {
  // Record 1 covers 1.0.0.0-1.0.0.9 by its end address; the next starts at 1.0.1.0.
  Bytes b;
  b.U32(8 + 2 * 8).U32(8 + 2 * 8 + 7);
  b.U32(0x01000009).Text("A").Text("B");
  b.U32(0x010001FF).Text("C").Text("D");
  b.U32(0x01000000).U24(8).U32(0x01000100).U24(16);
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", b.Str()));
  EXPECT_EQ(db.GetIPRecordID("1.0.0.200"), 1u);
  EXPECT_EQ(db.GetIPMsg(1), (Msg{"1.0.0.0", "1.0.0.9", "A", "B"}));
}

TEST(QQWrySearch, OneRecordAnswersWithoutComparingItsStart) {
  // The one record starts at the top of the address space and its address record lies beyond
  // the end of the file: the search must take it for every address without reading either.
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", Bytes().U32(8).U32(8).U32(0xFFFFFFFF).U24(1000).Str()));
  for (const char* address : {"0.0.0.0", "1.2.3.4", "255.255.255.255"}) {
    EXPECT_EQ(db.GetIPRecordID(address), 1u) << address;
  }
  EXPECT_THROW(db.GetIPMsg(1), QQWryDataError);
}

struct HeaderCase {
  std::string bytes;
  std::uint32_t records;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.records; }
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, CountsRecordsFromTheHeader) {
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", GetParam().bytes));
  EXPECT_EQ(db.GetIPRecordNum(), GetParam().records);
  EXPECT_EQ(db.GetQQWryFileSize(), GetParam().bytes.size());
}

// An index of `records` 7-byte records right after the header, `extra` bytes added after the
// last offset (a remainder the count drops).
std::string IndexOnly(std::uint32_t records, std::uint32_t extra = 0) {
  return Bytes()
      .U32(8)
      .U32(8 + 7 * (records - 1) + extra)
      .Raw(std::string(7 * records, '\0'))
      .Str();
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderTest,
                         ::testing::Values(HeaderCase{IndexOnly(1), 1},     // equal offsets: one
                                           HeaderCase{IndexOnly(2, 6), 2},  // remainder dropped
                                           HeaderCase{IndexOnly(300), 300}));

struct BadHeaderCase {
  const char* name;
  std::string bytes;
  friend void PrintTo(const BadHeaderCase& c, std::ostream* os) { *os << c.name; }
};

class BadHeaderTest : public ::testing::TestWithParam<BadHeaderCase> {};

// A header whose index does not fit the file is damage, found when the file is opened: no record
// count is made up from it.
TEST_P(BadHeaderTest, IsRefusedAsDamagedWhenOpened) {
  TempDir dir;
  const std::string path = dir.Write("QQWry.Dat", GetParam().bytes);
  try {
    TQQWry db(path);
    ADD_FAILURE() << "opened, with " << db.GetIPRecordNum() << " records";
  } catch (const QQWryDataError& e) {
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

std::string FirstAboveLast208() {
  std::string bytes = Bytes().U32(200).U32(8).Str();
  bytes.resize(208, '\0');
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BadHeaderTest,
    ::testing::Values(
        BadHeaderCase{"Empty", ""},
        BadHeaderCase{"ShorterThanTheHeader", std::string("\x07\x00\x00\x00\x15", 5)},
        BadHeaderCase{"FirstAboveLast", FirstAboveLast208()},
        BadHeaderCase{"IndexBeyondTheEnd", Bytes().U32(100).U32(107).Str()},
        BadHeaderCase{"LastRecordOneByteShort", IndexOnly(300).substr(0, 8 + 7 * 300 - 1)},
        BadHeaderCase{"RemainderDoesNotSaveAShortRecord", IndexOnly(2, 6).substr(0, 8 + 13)},
        BadHeaderCase{"IndexNearTheTopOfTheOffsets",
                      Bytes().U32(0xFFFFFFF9).U32(0xFFFFFFF9).Str()}),
    [](const auto& info) { return info.param.name; });

// The size bound is checked before anything is read: a sparse file of 4 GiB costs nothing.
TEST(QQWryOpen, AFileLargerThanAnyDatabaseIsRefusedBeforeItIsRead) {
  TempDir dir;
  const std::string path = dir.Path("QQWry.Dat");
  { std::ofstream create(path); }
  // Zero bytes: both header offsets 0, one index record at 0 that fits any file of 7 bytes.
  std::filesystem::resize_file(path, qqwry_format::kMaxFileBytes);
  EXPECT_EQ(TQQWry(path).GetIPRecordNum(), 1u);
  for (const std::uint64_t size : {qqwry_format::kMaxFileBytes + 1, std::uint64_t{4} << 30}) {
    std::filesystem::resize_file(path, size);
    try {
      TQQWry db(path);
      ADD_FAILURE() << "opened a file of " << size << " bytes";
    } catch (const QQWryOpenError& e) {
      EXPECT_EQ(e.Reason(), std::errc::file_too_large);
      EXPECT_NE(std::string(e.what()).find(std::to_string(size) + " bytes"), std::string::npos)
          << e.what();
    }
  }
}

// One address record at offset 8 whose body (from offset 12 on, after the end address) the case
// writes; the index follows it. Pointers in the body are absolute offsets.
std::string OneRecord(const Bytes& body) {
  const auto index = static_cast<std::uint32_t>(8 + 4 + body.Size());
  return Bytes().U32(index).U32(index).U32(0xFFFFFFFF).Raw(body.Str()).U32(0).U24(8).Str();
}

struct LocationCase {
  const char* name;
  Bytes body;
  Msg location;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }
};

class LocationFormTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationFormTest, ReadsCountryAndArea) {
  TempDir dir;
  const TQQWry db(dir.Write("QQWry.Dat", OneRecord(GetParam().body)));
  EXPECT_EQ(db.GetIPLocation(8), GetParam().location);
  EXPECT_EQ(db.GetIPMsg(1)[2], GetParam().location[0]);
  EXPECT_EQ(db.GetIPMsg(1)[3], GetParam().location[1]);
}

const std::string kText1024(1024, 'x');

INSTANTIATE_TEST_SUITE_P(
    Forms, LocationFormTest,
    ::testing::Values(
        LocationCase{"Inline", Bytes().Text("A").Text("B"), {"A", "B"}},
        // Mode 0 is an empty country; the area field is at offset 5.
        LocationCase{"EmptyInlineCountry", Bytes().U8(0).Text("B"), {"", "B"}},
        LocationCase{"BothEmpty", Bytes().U8(0).U8(0), {"", ""}},
        // Mode 2: the area is at offset 8 whatever follows the country at its pointer.
        LocationCase{
            "CountryRedirected", Bytes().U8(2).U24(18).Text("B").Text("CC").Text("X"), {"CC", "B"}},
        // Mode 1 to a target that starts with 2: the area is at P + 4.
        LocationCase{"BothRedirectedTwice",
                     Bytes().U8(1).U24(16).U8(2).U24(23).Text("AR").Text("C"),
                     {"C", "AR"}},
        // Mode 1 to a country text: the area follows it.
        LocationCase{"BothRedirectedInline", Bytes().U8(1).U24(16).Text("C").Text("D"), {"C", "D"}},
        // A 1 at P is the country text's first byte, not a redirection.
        LocationCase{
            "OneAtTargetIsText", Bytes().U8(1).U24(16).Text("\x01Q").Text("D"), {"\x01Q", "D"}},
        LocationCase{"AreaPointerZeroIsUnknown", Bytes().Text("A").U8(1).U24(0), {"A", "未知地区"}},
        LocationCase{"AreaPointerZeroViaTwo", Bytes().Text("A").U8(2).U24(0), {"A", "未知地区"}},
        // The area's target is read from its first byte: no second redirection.
        LocationCase{"AreaTargetStartingWithTwo",
                     Bytes().Text("A").U8(2).U24(18).Text("\x02Z"),
                     {"A", "\x02Z"}},
        LocationCase{"AreaTargetStartingWithOne",
                     Bytes().Text("A").U8(1).U24(18).Text("\x01Z"),
                     {"A", "\x01Z"}},
        // A country pointer of 0 is followed like any other: the text at offset 0 is the first
        // header byte (the index offset, 0x12 here) up to the zero after it.
        LocationCase{"CountryPointerZeroIsFollowed", Bytes().U8(2).U24(0).Text("B"), {"\x12", "B"}},
        LocationCase{"CodePage936",
                     Bytes().Text("\xD6\xD0\xB9\xFA").Text("\xB1\xB1\xBE\xA9"),
                     {"中国", "北京"}},
        LocationCase{
            "Text1024BytesReadWhole", Bytes().Text(kText1024).Text("B"), {kText1024, "B"}}),
    [](const auto& info) { return info.param.name; });

struct VersionCase {
  const char* area;
  const char* version;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.area; }
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, IsTheLastAreaBeforeTheMarker) {
  TempDir dir;
  const std::string area = *platform::Utf8ToAnsi(GetParam().area);
  const TQQWry db(dir.Write("QQWry.Dat", OneRecord(Bytes().Text("SRC").Text(area))));
  EXPECT_EQ(db.GetQQWryDate(), GetParam().version);
  EXPECT_EQ(db.GetQQWryDataFrom(), "SRC");
}

INSTANTIATE_TEST_SUITE_P(Areas, VersionTest,
                         ::testing::Values(VersionCase{"2026年09月16日IP数据", "2026年09月16日"},
                                           VersionCase{"TIP数据 and IP数据 more", "T"},
                                           VersionCase{"IP数据2026", ""},
                                           VersionCase{"no marker", ""}, VersionCase{"", ""}));

TEST(QQWryOpen, AMissingFileFailsNamingTheFullPathAndTheReason) {
  TempDir dir;
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path(""));
  try {
    TQQWry db("missing.dat");
    ADD_FAILURE() << "opened a missing file";
  } catch (const QQWryOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.Path("missing.dat")), std::string::npos) << e.what();
#ifdef _WIN32
    // The system's own text for its error code.
    EXPECT_NE(std::string(e.what()).find(e.Reason().message()), std::string::npos) << e.what();
#else
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
#endif
    EXPECT_EQ(e.Reason(), std::errc::no_such_file_or_directory);
  }
  std::filesystem::current_path(old_cwd);
}

TEST(QQWryOpen, AFolderOrAPipeIsNotADatabase) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("folder"));
  EXPECT_THROW(TQQWry(dir.Path("folder")), QQWryOpenError);
  // Opening a pipe must neither wait for a writer nor read from one.
#ifdef _WIN32
  const std::string pipe = "\\\\.\\pipe\\quorvex-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_THROW(TQQWry{pipe}, QQWryOpenError);
  ::CloseHandle(server);
#else
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  EXPECT_THROW(TQQWry(dir.Path("fifo")), QQWryOpenError);
#endif
}

}  // namespace
}  // namespace quorvex::geo
