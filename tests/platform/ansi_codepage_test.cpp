// Code page 936 text: decoding (GB18030, the euro byte, bytes that do not decode) and encoding
// (GBK, GB18030's four-byte form for the rest, every result decoding back to its input).
#include "platform/ansi_codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::platform {
namespace {

struct DecodeCase {
  std::string bytes;
  std::string utf8;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.bytes);
  }
};

class AnsiToUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(AnsiToUtf8Test, Decodes) {
  EXPECT_EQ(AnsiToUtf8(GetParam().bytes), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, AnsiToUtf8Test,
    ::testing::Values(DecodeCase{"", ""}, DecodeCase{"plain ASCII 1.2.3.4", "plain ASCII 1.2.3.4"},
                      DecodeCase{"\xD6\xD0\xB9\xFA", "中国"},
                      DecodeCase{"\xB4\xBF\xD5\xE6\xCD\xF8\xC2\xE7", "纯真网络"},
                      DecodeCase{"\x80", "€"},                     // code page 936's euro
                      DecodeCase{"\x81\x30\x81\x30", "\xC2\x80"},  // GB18030 four bytes: U+0080
                      DecodeCase{"\x95\x32\x82\x36", "𠀀"},        // U+20000, outside the BMP
                      DecodeCase{"\xFF", "\xEF\xBF\xBD"},          // never a lead byte
                      DecodeCase{"A\xFF"
                                 "B",
                                 "A\xEF\xBF\xBD"
                                 "B"},                     // decoding goes on
                      DecodeCase{"\xD6", "\xEF\xBF\xBD"},  // cut off by the end
                      DecodeCase{"\xD6\xD0\xB9", "中\xEF\xBF\xBD"},
                      DecodeCase{"\x81\x30\x81",
                                 "\xEF\xBF\xBD"
                                 "0\xEF\xBF\xBD"}));

TEST(Utf8ToAnsi, EncodesCodePage936AndCountsTheRest) {
  std::size_t four_byte = 0;
  EXPECT_EQ(Utf8ToAnsi("中国 1.2", &four_byte), "\xD6\xD0\xB9\xFA 1.2");
  EXPECT_EQ(Utf8ToAnsi("€", &four_byte), "\x80");
  EXPECT_EQ(four_byte, 0u);
  EXPECT_EQ(Utf8ToAnsi("a😀b𠀀", &four_byte),
            "a\x94\x39\xFC\x36"
            "b\x95\x32\x82\x36");
  EXPECT_EQ(four_byte, 2u);
  EXPECT_EQ(Utf8ToAnsi(""), "");
}

TEST(Utf8ToAnsi, RefusesInvalidUtf8) {
  for (const char* bad : {"\x80", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xE4\xB8", "ok\xFF", "\xF8\x88\x80\x80\x80"}) {
    EXPECT_EQ(Utf8ToAnsi(bad), std::nullopt) << ::testing::PrintToString(std::string(bad));
  }
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Every character either encodes to bytes that decode back to it, or is refused; only a few
// private-use characters (which GB18030 moved to standard characters) have no such bytes.
TEST(Utf8ToAnsi, EveryCharacterRoundTripsOrIsAPrivateUseOneWithoutAForm) {
  std::size_t refused = 0;
  for (char32_t c = 1; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;  // surrogates are not characters
    const std::string utf8 = Utf8(c);
    const std::optional<std::string> bytes = Utf8ToAnsi(utf8);
    if (!bytes) {
      EXPECT_TRUE(c >= 0xE000 && c < 0xF900) << "U+" << std::hex << static_cast<unsigned>(c);
      ++refused;
      continue;
    }
    ASSERT_EQ(AnsiToUtf8(*bytes), utf8) << "U+" << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_LT(refused, 100u);
}

}  // namespace
}  // namespace quorvex::platform
