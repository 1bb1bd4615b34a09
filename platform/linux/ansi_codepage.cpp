// Code page 936 through glibc's iconv. Decoding uses GB18030 (a superset: glibc's GBK rejects
// some rows that Windows' code page 936 holds); encoding tries GBK first so that only characters
// outside code page 936 get GB18030's four-byte form.
#include "platform/ansi_codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace quorvex::platform {
namespace {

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

  // Converts as much of `in` as it can into `out`; returns the number of input bytes consumed.
  // Stops at the first byte sequence that does not convert (errno EILSEQ or EINVAL).
  std::size_t Convert(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    char* src = const_cast<char*>(in.data());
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

// Length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that cannot start one.
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  // ASCII needs no conversion; it is by far the common case (addresses, numbers).
  std::size_t ascii = 0;
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == bytes.size()) return std::string(bytes);

  thread_local Iconv decoder("UTF-8", "GB18030");
  while (!bytes.empty()) {
    const std::size_t used = decoder.Convert(bytes, out);
    bytes.remove_prefix(used);
    if (!bytes.empty()) {
      out += "\xEF\xBF\xBD";  // U+FFFD for the byte that did not decode
      bytes.remove_prefix(1);
    }
  }
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::size_t* unencodable) {
  thread_local Iconv gbk("GBK", "UTF-8");
  thread_local Iconv gb18030("GB18030", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const std::size_t used = gbk.Convert(utf8, out);
    utf8.remove_prefix(used);
    if (utf8.empty()) break;
    const std::size_t len = Utf8SequenceLength(static_cast<unsigned char>(utf8.front()));
    if (len == 0 || len > utf8.size()) return std::nullopt;
    const std::string_view one = utf8.substr(0, len);
    if (gb18030.Convert(one, out) != len) return std::nullopt;  // not valid UTF-8
    if (unencodable != nullptr) ++*unencodable;
    utf8.remove_prefix(len);
  }
  return out;
}

}  // namespace quorvex::platform
