// The procfs readers over fixture trees: what a process list holds for executables, kernel
// threads, unlinked files and odd names, and the parsing of stat.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "helper_program.h"
#include "platform/linux/procfs.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_folder.h"

namespace quorvex::platform {
namespace {

namespace fs = std::filesystem;

// A stat line as proc(5) lays it out, with `start` as field 22.
std::string StatLine(int pid, const std::string& name, std::uint64_t start) {
  // Fields 3 to 21 are fixed filler, so `start` is the twentieth field after the closing
  // parenthesis: pid 7, "bash" and 123456789 give "7 (bash) S 1 ... 1 0 123456789 1000 ...".
  return std::to_string(pid) + " (" + name + ") S 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 " +
         std::to_string(start) + " 1000 200 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17\n";
}

class ProcFixture : public ::testing::Test {
 protected:
  // Builds one fake process folder under the fixture root: always a stat file, and an exe symlink
  // only when `exe_target` is given, since kernel threads have none.
  void AddProcess(int pid, const std::string& kernel_name, std::uint64_t start,
                  std::optional<std::string> exe_target) {
    const fs::path dir = Root() / std::to_string(pid);
    fs::create_directory(dir);
    std::ofstream(dir / "stat") << StatLine(pid, kernel_name, start);
    // The link may dangle because create_symlink does not need its target to exist, which lets a
    // target ending in " (deleted)" stand for an unlinked executable.
    if (exe_target) fs::create_symlink(*exe_target, dir / "exe");
  }
  // The temporary folder itself plays /proc, so every folder made here is seen by the readers.
  fs::path Root() const { return folder_.Path(); }

  testing::TempFolder folder_;
};

TEST_F(ProcFixture, ListsEveryProcessWithItsImageNameAndStartTime) {
  AddProcess(1, "systemd", 5, "/usr/lib/systemd/systemd");
  AddProcess(2, "kthreadd", 6, std::nullopt);  // kernel thread: no exe link
  // This target does not exist, so its mark is taken as the kernel's and dropped, and "my prog" is
  // expected.
  AddProcess(300, "my prog", 700, "/tmp/x/my prog (deleted)");
  AddProcess(301, "a) b", 701, std::nullopt);  // the kernel's name holds ") "
  // The exe link's file name wins over the kernel's shorter name, so 302 is expected under the
  // long name, not "short".
  AddProcess(302, "short", 702, "/opt/some tool/a-long-executable-name-past-15");
  // Not processes, or a process that ended half-way through the walk: left out.
  fs::create_directory(Root() / "net");
  fs::create_directory(Root() / "12x");
  fs::create_directory(Root() / "400");
  // The name is not numeric even though it links to a real process folder, so pid 1 must still
  // appear only once.
  fs::create_directory_symlink("1", Root() / "self");

  // The reader's order is not relied on; sorting by pid lines the list up with `expected`.
  auto processes = ListProcessesIn(Root().string());
  ASSERT_TRUE(processes.has_value());
  std::sort(processes->begin(), processes->end(),
            [](const ProcessRecord& a, const ProcessRecord& b) { return a.pid < b.pid; });
  struct Expected {
    std::uint32_t pid;
    std::string name;
    std::uint64_t start;
  };
  const std::vector<Expected> expected = {{1, "systemd", 5},
                                          {2, "kthreadd", 6},
                                          {300, "my prog", 700},
                                          {301, "a) b", 701},
                                          {302, "a-long-executable-name-past-15", 702}};
  ASSERT_EQ(processes->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*processes)[i].pid, expected[i].pid);
    EXPECT_EQ((*processes)[i].image_name, expected[i].name) << "pid " << expected[i].pid;
    EXPECT_EQ((*processes)[i].start_time, expected[i].start) << "pid " << expected[i].pid;
  }
}

TEST_F(ProcFixture, ARootThatCannotBeReadGivesNoList) {
  // A root that cannot be read yields no list at all, not an empty one.
  EXPECT_FALSE(ListProcessesIn((Root() / "missing").string()).has_value());
}

TEST_F(ProcFixture, ImagePathIsTheWholeLinkTarget) {
  // Past 1024 characters: a cut path would name another file.
  std::string deep = "/srv";
  while (deep.size() < 3000) deep += "/" + std::string(200, 'd');
  const std::string target = deep + "/tool (deleted)";
  AddProcess(10, "tool", 1, target);
  AddProcess(11, "kworker/0:1", 2, std::nullopt);

  // The link text comes back whole, mark included; a missing exe link and a missing folder both
  // give an empty string.
  EXPECT_EQ(ProcessImagePathIn(Root().string(), 10), target);
  EXPECT_EQ(ProcessImagePathIn(Root().string(), 11), "");
  EXPECT_EQ(ProcessImagePathIn(Root().string(), 12), "");
}

TEST(ParseStartTime, ReadsField22AfterTheLastParenthesis) {
  struct Case {
    std::string stat;
    std::optional<std::uint64_t> start;
  };
  const std::vector<Case> cases = {
      {StatLine(7, "bash", 123456789), 123456789},
      {StatLine(7, "x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 (y", 42), 42},
      {StatLine(7, "", 0), 0},
      {"7 (cut) S 1 1 1 0 -1 4194560 0 0", std::nullopt},
      {"7 (bad) S 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 x 1", std::nullopt},
      {"no parenthesis at all", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseStartTime(c.stat), c.start) << c.stat;
}

TEST(ImageNameFromExeTarget, TakesTheFileNameLessTheKernelsDeletedMark) {
  struct Case {
    std::string target;
    bool unlinked;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/ss", false, "ss"},
      {"/tmp/a b (deleted)", true, "a b"},
      {"/tmp/x (deleted) (deleted)", true, "x (deleted)"},  // only the kernel's one suffix goes
      {"/tmp/x (deleted)", false, "x (deleted)"},           // a file of that name
      {"/tmp/(deleted)", true, "(deleted)"},
      {"/usr/bin/名字", false, "名字"},
      {"relative", false, "relative"},
  };
  // Only the `unlinked` flag decides whether one trailing " (deleted)" is stripped; this function
  // does not look at the file system.
  for (const Case& c : cases) {
    EXPECT_EQ(ImageNameFromExeTarget(c.target, c.unlinked), c.name) << c.target;
  }
}

// The mark is the kernel's only when the target text does not name the linked file itself.
TEST_F(ProcFixture, ADeletedMarkIsKeptWhenItIsPartOfTheFileName) {
  const fs::path named = Root() / "sleep (deleted)";
  std::ofstream(named) << "x";
  // The target exists and carries the mark in its own name, so the image name keeps the mark.
  AddProcess(20, "sleep (deleted", 1, named.string());
  // The "gone" folder is never made, so this target dangles and its mark is dropped.
  AddProcess(21, "sleep", 2, (Root() / "gone" / "sleep (deleted)").string());
  auto processes = ListProcessesIn(Root().string());
  ASSERT_TRUE(processes.has_value());
  // Names are keyed by pid because the list order is not assumed; a pid missing from the list
  // would read as an empty name and fail.
  std::map<std::uint32_t, std::string> names;
  for (const auto& p : *processes) names[p.pid] = p.image_name;
  EXPECT_EQ(names[20], "sleep (deleted)");
  EXPECT_EQ(names[21], "sleep");
}

}  // namespace
}  // namespace quorvex::platform
