// The process utilities' rules that need no process of the machine: which image names match a
// name under each system's rules, and what a snapshot that cannot be walked names. Portable: run
// on Linux and on Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/current_process.h"
#include "platform/process_list.h"
#include "process/process_matching.h"
#include "process/process_snapshot.h"

namespace quorvex::process {
namespace {

TEST(ImageNameMatches, FollowsTheCaseAndFolderRules) {
  struct Case {
    const char* entry;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"notepad.exe", "notepad.exe", true},
      {"notepad.exe", "NOTEPAD.EXE", true},
      {"NotePad.Exe", "nOTEPAD.eXE", true},
      {"notepad.exe", "notepad", false},
      {"notepad.exe", " notepad.exe", false},  // the name is not trimmed
      {"notepad.exe", "notepad.exe ", false},
      // Only a to z change case: other letters must match exactly.
      {"café", "CAFé", true},
      {"café", "CAFÉ", false},
      {"привет", "ПРИВЕТ", false},
      {"привет", "привет", true},
      {"straße", "STRASSE", false},
      {"dıx", "DIX", false},  // no Turkish dotless i folding: no locale
      // The entry's file-name part follows its last "\" or ":".
      {"C:\\Tools\\Net.exe", "NET.EXE", true},
      {"C:\\Tools\\Net.exe", "c:\\tools\\net.exe", true},  // or the whole entry name
      {"C:\\Tools\\Net.exe", "Tools\\Net.exe", false},
      {"drive:tool", "TOOL", true},
      {"a:b\\c", "c", true},
      {"a\\b:c", "c", true},
      {"/usr/bin/tool", "tool", false},  // "/" is no separator
      // A given name with a folder part is not cut: it matches only a whole entry name.
      {"net.exe", "C:\\Tools\\net.exe", false},
      {"tools\\", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageNameMatches(c.entry, c.name), c.matches)
        << "entry \"" << c.entry << "\", name \"" << c.name << "\"";
  }
}

// Where file names are byte strings, a name matches only itself: none of the names that the
// Windows rules would fold together, split or trim may be hit by ending "sleep".
TEST(ImageNameMatches, ExactRulesMatchOnlyTheSameBytes) {
  struct Case {
    const char* entry;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"sleep", "sleep", true},
      {"SLEEP", "sleep", false},
      {"Sleep", "sleep", false},
      {"victim:sleep", "sleep", false},
      {"a\\sleep", "sleep", false},
      {"sleep (deleted)", "sleep", false},
      {"sleep ", "sleep", false},
      {"sleep", "sleep ", false},
      {"sleep ", "sleep ", true},
      {" sleep", " sleep", true},
      {"victim:sleep", "victim:sleep", true},
      {"a\\sleep", "a\\sleep", true},
      {"名字", "名字", true},
      {"", "", true},
      {"sleep", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageNameMatches(c.entry, c.name, platform::ImageNameRules::Exact), c.matches)
        << "entry \"" << c.entry << "\", name \"" << c.name << "\"";
  }
}

TEST(NameFromCell, TrimsOnlyUnderTheWindowsRules) {
  using platform::ImageNameRules;
  const std::string cell = "\t sleep \n";
  EXPECT_EQ(NameFromCell(cell, ImageNameRules::Windows), "sleep");
  EXPECT_EQ(NameFromCell(cell, ImageNameRules::Exact), cell);
  EXPECT_EQ(NameFromCell("sleep ", ImageNameRules::Exact), "sleep ");
}

TEST(MatchingProcesses, KeepsEveryMatchInListOrder) {
  using platform::ImageNameRules;
  const std::vector<platform::ProcessRecord> processes = {
      {10, "tool", 1}, {11, "other", 1}, {12, "TOOL", 1}, {13, "x:tool", 1}, {14, "tools", 1}};
  struct Case {
    std::string name;
    ImageNameRules rules;
    std::vector<std::uint32_t> pids;
  };
  const std::vector<Case> cases = {
      {"tool", ImageNameRules::Windows, {10, 12, 13}},
      {"Tool", ImageNameRules::Windows, {10, 12, 13}},
      {"tool", ImageNameRules::Exact, {10}},
      {"x:tool", ImageNameRules::Exact, {13}},
      {"absent", ImageNameRules::Windows, {}},
      {"OTHER", ImageNameRules::Windows, {11}},
      {"OTHER", ImageNameRules::Exact, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> pids;
    for (const auto& process : MatchingProcesses(processes, c.name, c.rules)) {
      pids.push_back(process.pid);
    }
    EXPECT_EQ(pids, c.pids) << c.name;
  }
}

TEST(ProcessSnapshot, ASnapshotThatCannotBeWalkedNamesEveryProcessUnknow) {
  const TProcessSnapshot invalid;
  for (const std::uint32_t pid : {0u, 1u, platform::GetCurrentProcessId(), 4000000000u}) {
    EXPECT_EQ(GetProcessNameFromSnapshot(invalid, pid), "Unknow") << pid;
  }
}

}  // namespace
}  // namespace quorvex::process
