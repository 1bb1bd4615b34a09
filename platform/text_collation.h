// The user's order of texts (LC_COLLATE): sort keys that compare byte by byte in the order the
// user's language sorts its words, Chinese by pinyin in a Chinese locale.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvex::platform {

class TextCollation {
 public:
  // The collation of the locale named `localeName` ("" for the one the environment names:
  // LC_ALL, LC_COLLATE, LANG). A locale whose character set is not UTF-8 is taken in its UTF-8
  // form; a locale that is not installed gives code point order.
  explicit TextCollation(const std::string& localeName = "");
  ~TextCollation();
  TextCollation(const TextCollation&) = delete;
  TextCollation& operator=(const TextCollation&) = delete;

  // A key for a UTF-8 text; keys of two texts compare (as byte strings) as the texts collate.
  // Bytes that are not UTF-8 count as U+FFFD.
  std::string SortKey(std::string_view utf8) const;

  // The name of the locale in force, for messages and tests.
  const std::string& LocaleName() const noexcept { return name_; }

 private:
  struct Locale;
  std::unique_ptr<Locale> locale_;
  std::string name_;
};

}  // namespace quorvex::platform
