// Collation through glibc's strxfrm_l on wide characters, in a locale of its own (newlocale), so
// nothing else in the process sees or changes it.
#include "platform/text_collation.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sort_key_bytes.h"
#include "platform/utf8.h"

namespace quorvex::platform {
namespace {

std::string EnvironmentCollateName() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C.UTF-8";
}

bool IsUtf8(locale_t locale) {
  const char* codeset = nl_langinfo_l(CODESET, locale);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// "zh_CN.GB18030@mod" -> "zh_CN.UTF-8@mod"
std::string Utf8Variant(const std::string& name) {
  const std::size_t modifier = name.find('@');
  std::string base = name.substr(0, modifier);
  base = base.substr(0, base.find('.')) + ".UTF-8";
  return modifier == std::string::npos ? base : base + name.substr(modifier);
}

}  // namespace

struct TextCollation::Locale {
  locale_t Handle = nullptr;
  ~Locale() {
    if (Handle != nullptr) freelocale(Handle);
  }
};

TextCollation::TextCollation(const std::string& localeName) : locale_(std::make_unique<Locale>()) {
  const std::string wanted = localeName.empty() ? EnvironmentCollateName() : localeName;
  for (const std::string& name : {wanted, Utf8Variant(wanted), std::string("C.UTF-8")}) {
    // LC_CTYPE too: strxfrm of wide characters needs no conversion, but the UTF-8 check reads it.
    locale_t candidate = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
    if (candidate == nullptr) continue;
    if (IsUtf8(candidate)) {
      locale_->Handle = candidate;
      name_ = name;
      return;
    }
    freelocale(candidate);
  }
  name_ = "C";  // code point order: the keys are the code points themselves
}

TextCollation::~TextCollation() = default;

std::string TextCollation::SortKey(std::string_view utf8) const {
  std::wstring wide;
  wide.reserve(utf8.size());
  for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
    const char32_t cp = DecodeUtf8(utf8, at, length).value_or(U'\uFFFD');
    // A NUL would end the text for wcsxfrm; nothing we sort holds one.
    wide.push_back(static_cast<wchar_t>(cp == 0 ? U'\uFFFD' : cp));
  }
  std::wstring key;
  if (locale_->Handle != nullptr) {
    key.resize(wide.size() * 4 + 16);
    std::size_t needed = wcsxfrm_l(key.data(), wide.c_str(), key.size(), locale_->Handle);
    if (needed >= key.size()) {
      key.resize(needed + 1);
      needed = wcsxfrm_l(key.data(), wide.c_str(), key.size(), locale_->Handle);
    }
    key.resize(needed);
  } else {
    key = wide;
  }
  return BigEndianSortKey(key);
}

}  // namespace quorvex::platform
