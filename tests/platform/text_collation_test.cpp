// The user's collation: pinyin order in a Chinese locale, code point order without one. The
// Chinese locale is compiled by localedef into the test's own folder and found through LOCPATH,
// so the test needs no locale installed system-wide.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text_collation.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_folder.h"

// glibc's newlocale keeps the LOCPATH list it splits (locale/newlocale.c, __argz_add_sep) for the
// life of the process; only a LOCPATH, which only this test sets, makes it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:argz_add_sep\n";  // the symbol reads __argz_add_sep or argz_add_sep
}

namespace quorvex::platform {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> texts, const TextCollation& collation) {
  std::sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
    return collation.SortKey(a) < collation.SortKey(b);
  });
  return texts;
}

// 阿 a, 北 bei, 广 guang, 上 shang; in code points 上 U+4E0A < 北 U+5317 < 广 U+5E7F < 阿 U+963F.
const std::vector<std::string> kCities = {"上海", "广州", "阿克苏", "北京"};

TEST(TextCollationTest, ChineseLocaleSortsByPinyin) {
  if (::access("/usr/share/i18n/locales/zh_CN", R_OK) != 0) {
    GTEST_SKIP() << "the locale sources (Debian package locales) are not installed";
  }
  quorvex::testing::TempFolder folder;
  const std::string output = (folder.Path() / "zh_CN.UTF-8").string();
  int status = -1;
  quorvex::testing::RunAndCapture({"/usr/bin/localedef", "-i", "zh_CN", "-f", "UTF-8", output},
                                  &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::setenv("LOCPATH", folder.Path().c_str(), 1);
  const TextCollation chinese("zh_CN.UTF-8");
  ::unsetenv("LOCPATH");
  EXPECT_EQ(chinese.LocaleName(), "zh_CN.UTF-8");
  EXPECT_EQ(Sorted(kCities, chinese), (std::vector<std::string>{"阿克苏", "北京", "广州", "上海"}));
}

TEST(TextCollationTest, WithoutALanguageTextsSortByCodePoint) {
  for (const char* name : {"C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    const TextCollation collation(name);
    EXPECT_EQ(Sorted(kCities, collation),
              (std::vector<std::string>{"上海", "北京", "广州", "阿克苏"}))
        << name;
    EXPECT_EQ(Sorted({"b", "B", "a", "", "ab"}, collation),
              (std::vector<std::string>{"", "B", "a", "ab", "b"}));
  }
}

TEST(TextCollationTest, BytesThatAreNotUtf8SortAsTheReplacementCharacter) {
  const TextCollation collation("C.UTF-8");
  // U+FFFD sorts after every CJK character and before U+10000.
  EXPECT_LT(collation.SortKey("阿"), collation.SortKey("\xFF"));
  EXPECT_EQ(collation.SortKey("\xFF"), collation.SortKey("\xEF\xBF\xBD"));
  EXPECT_LT(collation.SortKey("x\xC3"), collation.SortKey("x\xF0\x90\x80\x80"));
}

}  // namespace
}  // namespace quorvex::platform
