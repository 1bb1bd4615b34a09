// The CSV form: quoting, line ends, and the faults it names by line.
#include "geo/location_csv.h"

#include <gtest/gtest.h>

#include <sstream>

#include "geo/qqwry.h"
#include "platform/dotted_address.h"
#include "tests/geo/test_files.h"

namespace quorvex::geo {
namespace {

// Wraps the text in a string stream so each test can hand ReadLocationCsv a literal; any
// LocationCsvError it throws reaches the caller unchanged.
std::vector<LocationRange> Read(const std::string& text) {
  std::istringstream in(text);
  return ReadLocationCsv(in);
}

// One input covers a CRLF line end, a blank line that is skipped, a quoted comma, doubled quotes
// that unquote to one, a quoted line break kept inside the field, and a last line with no line
// break.
TEST(LocationCsv, ReadsPlainQuotedAndCrlfLines) {
  const std::vector<LocationRange> expected = {
      {0, 0x00FFFFFF, "中国", "北京"},
      {0x01000000, 0x01000000, "a,b", "say \"hi\""},
      {0x01000001, 0x01000001, "two\nlines", ""},
      {0xFFFFFF00, 0xFFFFFFFF, "纯真网络", "2026年09月16日IP数据"},
  };
  EXPECT_EQ(Read("0.0.0.0,0.255.255.255,中国,北京\r\n"
                 "\n"
                 "1.0.0.0,1.0.0.0,\"a,b\",\"say \"\"hi\"\"\"\n"
                 "1.0.0.1,1.0.0.1,\"two\nlines\",\n"
                 "255.255.255.0,255.255.255.255,纯真网络,2026年09月16日IP数据"),
            expected);
}

// Round trip: fields holding a comma, a quote or CR LF are quoted with inner quotes doubled, an
// empty field is written as nothing, and every line ends in a bare "\n"; reading the output back
// must give the same ranges.
TEST(LocationCsv, WritesWhatItReads) {
  const std::vector<LocationRange> ranges = {
      {0, 1, "a,b", "\"q\""}, {2, 3, "x\r\ny", ""}, {4, 0xFFFFFFFF, "", "plain"}};
  std::ostringstream out;
  for (const LocationRange& r : ranges) {
    WriteLocationCsvLine(out, platform::DottedText(r.start), platform::DottedText(r.end), r.country,
                         r.area);
  }
  EXPECT_EQ(out.str(),
            "0.0.0.0,0.0.0.1,\"a,b\",\"\"\"q\"\"\"\n"
            "0.0.0.2,0.0.0.3,\"x\r\ny\",\n"
            "0.0.0.4,255.255.255.255,,plain\n");
  EXPECT_EQ(Read(out.str()), ranges);
}

struct FaultCase {
  const char* name;
  const char* text;
  const char* message;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class LocationCsvFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Fails when the text is accepted; only LocationCsvError is caught, so any other exception also
// fails the test.
TEST_P(LocationCsvFaultTest, NamesTheLine) {
  try {
    Read(GetParam().text);
    ADD_FAILURE() << "accepted";
  } catch (const LocationCsvError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LocationCsvFaultTest,
    ::testing::Values(
        FaultCase{"Overlap", "0.0.0.0,0.0.0.10,a,b\n0.0.0.11,0.0.0.20,a,b\n0.0.0.20,0.0.0.30,a,b\n",
                  "line 3: the range 0.0.0.20-0.0.0.30 overlaps the range on line 2"},
        FaultCase{"Disorder", "0.0.0.10,0.0.0.20,a,b\n\n0.0.0.0,0.0.0.5,a,b\n",
                  "line 3: the range 0.0.0.0-0.0.0.5 comes before the range on line 1"},
        FaultCase{"Reversed", "0.0.0.9,0.0.0.5,a,b\n", "line 1: the range starts after its end"},
        FaultCase{"FieldCount", "0.0.0.0,0.0.0.5,a\n", "line 1: expected 4 fields"},
        FaultCase{"TooManyFields", "0.0.0.0,0.0.0.5,a,b,c\n", "line 1: more than 4 fields"},
        FaultCase{"BadAddress", "0.0.0.0,0.0.0.256,a,b\n", "'0.0.0.256' is not a dotted"},
        FaultCase{"ShortAddress", "0.0.0,0.0.0.5,a,b\n", "line 1: '0.0.0' is not"},
        FaultCase{"AddressWithBlank", "0.0.0.0 ,0.0.0.5,a,b\n", "is not a dotted"},
        FaultCase{"OpenQuote", "0.0.0.0,0.0.0.5,\"a,b\n\n", "line 1: a quoted field is not closed"},
        FaultCase{"StrayQuote", "0.0.0.0,0.0.0.5,a\"b,c\n", "a quote inside an unquoted field"},
        FaultCase{"AfterClosingQuote", "0.0.0.0,0.0.0.5,\"a\"b,c\n", "text after a closing"},
        FaultCase{"LineAfterMultiLineField", "0.0.0.0,0.0.0.5,\"a\nb\",c\nx,y\n", "line 3:"}),
    [](const auto& info) { return info.param.name; });

// The bounds on a record and a field, each just under and just over, and the line they name.
TEST(LocationCsv, RecordsAndFieldsAreBounded) {
  // quoted(n) gives 2n + 2 bytes that unquote to n quote characters; `more` goes in before the
  // closing quote.
  const auto quoted = [](std::size_t quotes, const std::string& more = "") {
    std::string field = "\"";
    for (std::size_t i = 0; i < quotes; ++i) field += "\"\"";
    return field + more + "\"";
  };
  const std::string first = "0.0.0.0,0.0.0.0,a,b\n";
  // 16 + 8194 + 1 + 8172 + 1 = 16384 bytes with the line break; the fields hold 4096 and 4085
  // quotes once unquoted.
  const std::string at_bound = "0.0.0.1,0.0.0.1," + quoted(4096) + "," + quoted(4085) + "\n";
  // Checks the byte arithmetic, so the reads below test exactly the record bound.
  ASSERT_EQ(at_bound.size(), kMaxCsvRecordBytes);
  const std::vector<LocationRange> read = Read(first + at_bound);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].country, std::string(4096, '"'));
  EXPECT_EQ(read[1].area, std::string(4085, '"'));

  // One byte more than at_bound (16385 bytes), while the second field holds only 4086 characters,
  // so only the record bound is crossed.
  const std::string over = "0.0.0.1,0.0.0.1," + quoted(4096) + "," + quoted(4085, "x") + "\n";
  // 4097 bytes in one field but a record far below 16384 bytes, so only the field bound is
  // crossed.
  const std::string field_over = "0.0.0.1,0.0.0.1," + std::string(4097, 'x') + ",b\n";
  // Far longer than a record may be, yet the expected message is the field count.
  const std::string commas(20'000'000, ',');
  const std::string no_breaks(1 << 20, 'x');
  const struct {
    const std::string& text;
    const char* message;
  } cases[] = {
      {over, "line 2: longer than 16384 bytes"},
      {field_over, "line 2: a field longer than 4096 bytes"},
      {commas, "line 2: more than 4 fields"},
      {no_breaks, "line 2: a field longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    try {
      Read(first + c.text);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const LocationCsvError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Exactly 4096 bytes in a field is accepted: the just-under side of the field bound.
  EXPECT_EQ(Read(first + "0.0.0.1,0.0.0.1," + std::string(4096, 'x') + ",b\n")[1].country,
            std::string(4096, 'x'));
}

TEST(LocationCsv, DottedAddresses) {
  EXPECT_EQ(platform::ParseDottedText("255.255.255.255"), 0xFFFFFFFFu);
  EXPECT_EQ(platform::ParseDottedText("1.2.3.4"), 0x01020304u);
  // Refused forms: empty, trailing dot, five parts, a sign, four digits, an empty part, letters,
  // and an octet over 255.
  for (const char* bad : {"", "1.2.3.4.", "1.2.3.4.5", "-1.2.3.4", "1.2.3.0004", "+1.2.3.4",
                          "1..3.4", "a.b.c.d", "1.2.3.256"}) {
    EXPECT_EQ(platform::ParseDottedText(bad), std::nullopt) << bad;
    // The importer names the field it cannot read.
    std::istringstream csv(std::string(bad) + ",1.2.3.4,c,a\n");
    EXPECT_THROW(ReadLocationCsv(csv), LocationCsvError) << bad;
  }
}

}  // namespace
}  // namespace quorvex::geo
