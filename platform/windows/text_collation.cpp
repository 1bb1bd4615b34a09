// Collation through LCMapStringEx's sort keys in a named locale (LOCALE_NAME_USER_DEFAULT for the
// user's own); sort keys are byte strings that compare as the texts collate. A locale the system
// does not know gives code point order.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/sort_key_bytes.h"
#include "platform/text_collation.h"
#include "platform/utf8.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {

struct TextCollation::Locale {
  std::wstring Name;  // empty: code point order
};

TextCollation::TextCollation(const std::string& localeName) : locale_(std::make_unique<Locale>()) {
  if (localeName.empty()) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
      locale_->Name = name;
      name_ = NarrowToUtf8(locale_->Name);
      return;
    }
  } else if (const std::wstring name = WidenUtf8(localeName); ::IsValidLocaleName(name.c_str())) {
    locale_->Name = name;
    name_ = localeName;
    return;
  }
  name_ = "C";  // code point order: the keys are the code points themselves
}

TextCollation::~TextCollation() = default;

std::string TextCollation::SortKey(std::string_view utf8) const {
  std::u32string codePoints;
  codePoints.reserve(utf8.size());
  for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
    codePoints.push_back(DecodeUtf8(utf8, at, length).value_or(U'\uFFFD'));
  }
  std::string bytes;
  if (!locale_->Name.empty()) {
    std::wstring wide;
    wide.reserve(codePoints.size());
    for (const char32_t cp : codePoints) AppendUtf16(wide, cp);
    const int size = static_cast<int>(wide.size());
    const int length = ::LCMapStringEx(locale_->Name.c_str(), LCMAP_SORTKEY, wide.c_str(), size,
                                       nullptr, 0, nullptr, nullptr, 0);
    if (length > 0) {
      bytes.resize(static_cast<std::size_t>(length));
      ::LCMapStringEx(locale_->Name.c_str(), LCMAP_SORTKEY, wide.c_str(), size,
                      reinterpret_cast<LPWSTR>(bytes.data()), length, nullptr, nullptr, 0);
      // The key ends in a zero byte, which adds nothing to the order.
      if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
      return bytes;
    }
  }
  return BigEndianSortKey(codePoints);
}

}  // namespace quorvex::platform
