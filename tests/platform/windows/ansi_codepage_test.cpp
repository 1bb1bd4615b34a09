// Code page 936 through the system's converters, both ways on GBK text; GB18030's four-byte
// form where the system has code page 54936, and what a system without it (Wine) gives instead.
#include "platform/ansi_codepage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace quorvex::platform {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

bool HasGb18030() {
  return ::IsValidCodePage(54936) != FALSE;
}

TEST(WindowsCodePage936, GbkTextBothWays) {
  const struct {
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"\xD6\xD0\xB9\xFA", "中国"},
      {"\xB4\xBF\xD5\xE6\xCD\xF8\xC2\xE7", "纯真网络"},
      {"\xB1\xB1\xBE\xA9\xCA\xD0 \xB5\xE7\xD0\xC5", "北京市 电信"},
      {"\xCB\xA2\xD0\xC2", "刷新"},
      {"\xCD\xCB\xB3\xF6", "退出"},
      {"IANA \xB1\xA3\xC1\xF4\xB5\xD8\xD6\xB7", "IANA 保留地址"},
      {"\x80", "€"},
      {"\xA1\xA1", "\xE3\x80\x80"},  // the ideographic space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.gbk), c.utf8) << c.utf8;
    std::size_t fourByte = 0;
    EXPECT_EQ(Utf8ToAnsi(c.utf8, &fourByte), c.gbk) << c.utf8;
    EXPECT_EQ(fourByte, 0u) << c.utf8;
  }
}

// Every two-byte sequence that decodes to a character encodes back to the same two bytes.
TEST(WindowsCodePage936, EveryDecodedPairEncodesBack) {
  std::size_t decoded = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = AnsiToUtf8(bytes);
      if (utf8.find(kReplacement) != std::string::npos) continue;
      ++decoded;
      EXPECT_EQ(Utf8ToAnsi(utf8), bytes) << lead << " " << trail;
    }
  }
  // GBK holds 21,886 characters in its two-byte area.
  EXPECT_GT(decoded, 21000u);
}

TEST(WindowsCodePage936, BytesThatDoNotDecode) {
  EXPECT_EQ(AnsiToUtf8("A\xFF"
                       "B"),
            std::string("A") + kReplacement + "B");
  EXPECT_EQ(AnsiToUtf8("\xD6\xD0\xB9"), std::string("中") + kReplacement);
}

// Beyond the BMP GB18030's four-byte sequences follow the code points in order, on every system.
TEST(WindowsCodePage936, FourByteFormBeyondTheBmp) {
  const struct {
    std::string gb18030;
    std::string utf8;
  } cases[] = {
      {"\x90\x30\x81\x30", "\xF0\x90\x80\x80"},  // U+10000, the first
      {"\x94\x39\xFC\x36", "😀"},
      {"\x95\x32\x82\x36", "𠀀"},
      {"\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.gb18030 + "a"), c.utf8 + "a") << c.utf8;
    std::size_t fourByte = 0;
    EXPECT_EQ(Utf8ToAnsi(c.utf8, &fourByte), c.gb18030) << c.utf8;
    EXPECT_EQ(fourByte, 1u);
  }
  // Past U+10FFFF there is no character: the lead byte does not decode, and decoding goes on.
  EXPECT_EQ(AnsiToUtf8("\xE3\x32\x9A\x36"), std::string(kReplacement) + "2" + kReplacement + "6");
}

// The BMP's four-byte sequences need GB18030's table, which Wine lacks.
TEST(WindowsCodePage936, FourByteFormInTheBmpOnlyWhereTheSystemHasGb18030) {
  if (HasGb18030()) {
    EXPECT_EQ(AnsiToUtf8("\x81\x30\x81\x30"), "\xC2\x80");
    EXPECT_EQ(Utf8ToAnsi("\xC2\x80"), "\x81\x30\x81\x30");
  } else {
    EXPECT_EQ(AnsiToUtf8("\x81\x30\x81\x30"
                         "a"),
              std::string(kReplacement) + "a");
    EXPECT_EQ(Utf8ToAnsi("\xC2\x80"), std::nullopt);
  }
}

}  // namespace
}  // namespace quorvex::platform
