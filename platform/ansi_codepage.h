// Text in the system's ANSI code page, which for this program is code page 936 (Simplified
// Chinese). The database texts and the echo service's answer arrive in it; our own strings are
// UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::platform {

// Decodes code-page-936 bytes into UTF-8. Decoding follows GB18030, the superset of code page
// 936, so four-byte sequences written for characters outside 936 come back as well; the single
// byte 0x80 is the euro sign, as in code page 936. A byte sequence that does not decode becomes
// U+FFFD and decoding goes on with the next byte. (A Windows system without GB18030, as Wine,
// knows the four-byte sequences of the characters beyond the BMP only: those of BMP characters
// outside code page 936 decode as one U+FFFD, and such characters have no encoding.)
std::string AnsiToUtf8(std::string_view bytes);

// Encodes UTF-8 into code page 936 so that AnsiToUtf8 gives the text back unchanged. A character
// that code page 936 cannot hold is written as its GB18030 four-byte sequence and added to
// *unencodable when that is given. Returns nothing when the input is not valid UTF-8, or when a
// character has no encoding that decodes back to it (a few private-use characters that GB18030
// moved to standard ones).
std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::size_t* unencodable = nullptr);

}  // namespace quorvex::platform
