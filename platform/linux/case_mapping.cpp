// towlower_l in a C.UTF-8 locale of its own, which carries glibc's full Unicode case tables.
#include <locale.h>
#include <wctype.h>

#include "platform/case_mapping.h"

namespace quorvex::platform {

char32_t SimpleLowerCase(char32_t cp) noexcept {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (locale == nullptr) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

}  // namespace quorvex::platform
