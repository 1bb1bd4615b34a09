// Code page 936 through the system's converters. Decoding uses code page 54936 (GB18030, the
// superset) one sequence at a time, so that a byte that does not decode becomes one U+FFFD and
// decoding goes on with the next byte; encoding tries code page 936 first, without best-fit
// substitutes, so that only characters outside it get GB18030's four-byte form. Every encoded
// character is checked by decoding it again.
//
// A system without code page 54936 (Wine has none) decodes and encodes by code page 936, and
// computes the four-byte sequences of the characters beyond the BMP, which GB18030 assigns in
// order with no table. The four-byte sequences of BMP characters outside code page 936 do need
// GB18030's table: there they decode as one U+FFFD, and such characters have no encoding.
#include <windows.h>

#include <cstdint>

#include "platform/ansi_codepage.h"
#include "platform/utf8.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {
namespace {

constexpr UINT kCodePage936 = 936;
constexpr UINT kCodePageGb18030 = 54936;

bool HasGb18030() {
  static const bool valid = ::IsValidCodePage(kCodePageGb18030) != FALSE;
  return valid;
}

// GB18030 numbers its four-byte sequences in order (digits of 126, 10, 126 and 10 values): the
// first 39,420 are the BMP characters that two bytes do not hold, by GB18030's table; the
// characters beyond the BMP follow one another from number 189,000 (90 30 81 30, U+10000) on.
constexpr std::uint32_t kBmpSequences = 39420;
constexpr std::uint32_t kFirstSupplementary = 189000;

std::uint32_t SequenceNumber(std::string_view four) {
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(four[i]));
  };
  return (((at(0) - 0x81) * 10 + (at(1) - 0x30)) * 126 + (at(2) - 0x81)) * 10 + (at(3) - 0x30);
}

bool IsSupplementary(std::uint32_t number) {
  return number >= kFirstSupplementary && number - kFirstSupplementary <= 0x10FFFF - 0x10000;
}

std::string SupplementarySequence(char32_t cp) {
  std::uint32_t number = cp - 0x10000 + kFirstSupplementary;
  char bytes[4];
  bytes[3] = static_cast<char>(0x30 + number % 10);
  number /= 10;
  bytes[2] = static_cast<char>(0x81 + number % 126);
  number /= 126;
  bytes[1] = static_cast<char>(0x30 + number % 10);
  bytes[0] = static_cast<char>(0x81 + number / 10);
  return std::string(bytes, 4);
}

// The code page that decodes a sequence: the superset where the system has it.
UINT DecodingCodePage() {
  return HasGb18030() ? kCodePageGb18030 : kCodePage936;
}
constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The length of the GB18030 sequence that starts `bytes` by its lead and trail byte ranges, or 0
// when none can start there.
std::size_t SequenceLength(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  if (lead == 0x80 || lead == 0xFF || bytes.size() < 2) return 0;
  const unsigned char second = at(1);
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  if (second >= 0x30 && second <= 0x39 && bytes.size() >= 4 && at(2) >= 0x81 && at(2) <= 0xFE &&
      at(3) >= 0x30 && at(3) <= 0x39) {
    return 4;
  }
  return 0;
}

// The UTF-16 of `bytes` in `codePage`, or nothing when any of it does not decode.
std::optional<std::wstring> Decode(UINT codePage, std::string_view bytes) {
  const int size = static_cast<int>(bytes.size());
  const int length =
      ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return wide;
}

// Encodes one character (as UTF-16) in `codePage` when the result decodes back to it.
bool EncodeChecked(UINT codePage, std::wstring_view character, std::string_view utf8,
                   std::string& out) {
  BOOL usedDefault = FALSE;
  // Code page 54936 takes no flags and no default-character query.
  const bool gb18030 = codePage == kCodePageGb18030;
  const DWORD flags = gb18030 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* defaultUsed = gb18030 ? nullptr : &usedDefault;
  const int size = static_cast<int>(character.size());
  char encoded[8];
  const int length = ::WideCharToMultiByte(codePage, flags, character.data(), size, encoded,
                                           sizeof encoded, nullptr, defaultUsed);
  if (length <= 0 || usedDefault) return false;
  const std::string_view bytes(encoded, static_cast<std::size_t>(length));
  if (AnsiToUtf8(bytes) != utf8) return false;
  out += bytes;
  return true;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  while (!bytes.empty()) {
    const std::size_t length = SequenceLength(bytes);
    if (length == 1) {
      out += bytes.front();
    } else if (const auto wide = length > 1 ? Decode(DecodingCodePage(), bytes.substr(0, length))
                                            : std::nullopt) {
      out += NarrowToUtf8(*wide);
    } else if (const std::uint32_t number = length == 4 ? SequenceNumber(bytes) : 0;
               length == 4 && !HasGb18030() &&
               (number < kBmpSequences || IsSupplementary(number))) {
      if (number < kBmpSequences) {
        out += kReplacementUtf8;  // a character all the same, whose table this system lacks
      } else {
        std::wstring wide;
        AppendUtf16(wide, static_cast<char32_t>(number - kFirstSupplementary + 0x10000));
        out += NarrowToUtf8(wide);
      }
    } else {
      // Code page 936 puts the euro sign on the single byte 0x80, which GB18030 leaves undefined.
      out += static_cast<unsigned char>(bytes.front()) == 0x80 ? kEuroUtf8 : kReplacementUtf8;
      bytes.remove_prefix(1);
      continue;
    }
    bytes.remove_prefix(length);
  }
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::size_t* unencodable) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t fourByte = 0;
  for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
    if (!DecodeUtf8(utf8, at, length)) return std::nullopt;
    const std::string_view character = utf8.substr(at, length);
    if (length == 1) {
      out += character;
      continue;
    }
    const std::wstring wide = WidenUtf8(character);
    if (!EncodeChecked(kCodePage936, wide, character, out)) {
      if (HasGb18030()) {
        if (!EncodeChecked(kCodePageGb18030, wide, character, out)) return std::nullopt;
      } else if (length == 4) {  // beyond the BMP
        out += SupplementarySequence(*DecodeUtf8(utf8, at, length));
      } else {
        return std::nullopt;
      }
      ++fourByte;
    }
  }
  if (unencodable != nullptr) *unencodable += fourByte;
  return out;
}

}  // namespace quorvex::platform
