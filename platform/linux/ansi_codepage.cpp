// Code page 936 through glibc's iconv. Decoding uses GB18030 (a superset: glibc's GBK rejects
// some rows that Windows' code page 936 holds); encoding tries GBK first so that only characters
// outside code page 936 get GB18030's four-byte form. Every encoded character is checked by
// decoding it again, because glibc's GBK and GB18030 tables disagree in a few places (0x80 is the
// euro sign only in code page 936, GBK drops the Unicode tag characters without a word).
#include "platform/ansi_codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "platform/utf8.h"

namespace quorvex::platform {
namespace {

// Code page 936 (Windows) puts the euro sign on the single byte 0x80, which GB18030 leaves
// undefined; Windows decodes it so, and so do we.
constexpr unsigned char kCp936Euro = 0x80;
constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts as much of `in` as it can, appending to `out`; returns the number of input bytes
  // consumed. Stops at the first byte sequence that does not convert (EILSEQ or EINVAL).
  std::size_t Convert(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    char* src = const_cast<char*>(in.data());        // iconv's signature; it does not write
    std::size_t src_left = in.size();
    char buffer[1024];
    while (src_left > 0) {
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - src_left;
  }

 private:
  iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view s) {
  std::size_t length = 0;
  return DecodeUtf8(s, 0, length) ? length : 0;
}

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Encodes one character with `encoder` when the result decodes back to the same character.
bool EncodeChecked(Iconv& encoder, std::string_view character, std::string& out) {
  std::string encoded;
  if (encoder.Convert(character, encoded) != character.size() || encoded.empty()) return false;
  if (AnsiToUtf8(encoded) != character) return false;
  out += encoded;
  return true;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
  // ASCII needs no conversion; it is by far the common case (addresses, numbers).
  if (IsAscii(bytes)) return std::string(bytes);

  thread_local Iconv decoder("UTF-8", "GB18030");
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  while (!bytes.empty()) {
    bytes.remove_prefix(decoder.Convert(bytes, out));
    if (bytes.empty()) break;
    // One byte that does not decode (or begins a sequence cut off by the end) stands for one
    // replacement character; decoding goes on with the next byte.
    out += static_cast<unsigned char>(bytes.front()) == kCp936Euro ? kEuroUtf8 : kReplacementUtf8;
    bytes.remove_prefix(1);
  }
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::size_t* unencodable) {
  for (std::string_view rest = utf8; !rest.empty();) {
    const std::size_t len = Utf8SequenceLength(rest);
    if (len == 0) return std::nullopt;
    rest.remove_prefix(len);
  }
  if (IsAscii(utf8)) return std::string(utf8);

  thread_local Iconv gbk("GBK", "UTF-8");
  thread_local Iconv gb18030("GB18030", "UTF-8");
  // The whole text in one call is the common case; it stands when it decodes back unchanged.
  std::string out;
  out.reserve(utf8.size());
  if (gbk.Convert(utf8, out) == utf8.size() && AnsiToUtf8(out) == utf8) return out;

  out.clear();
  std::size_t four_byte = 0;
  while (!utf8.empty()) {
    const std::size_t len = Utf8SequenceLength(utf8);
    const std::string_view character = utf8.substr(0, len);
    utf8.remove_prefix(len);
    if (len == 1) {
      out += character;
    } else if (!EncodeChecked(gbk, character, out)) {
      if (!EncodeChecked(gb18030, character, out)) return std::nullopt;
      ++four_byte;
    }
  }
  if (unencodable != nullptr) *unencodable += four_byte;
  return out;
}

}  // namespace quorvex::platform
