// The database beside the program, the status-bar summary and the location text.
#include "geo/location_db.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>

#include "geo/qqwry.h"
#include "geo/qqwry_writer.h"
#include "platform/program_folder.h"
#include "tests/geo/test_files.h"

namespace quorvex::geo {
namespace {

using quorvex::testing::TempDir;
using quorvex::testing::WorkedExample;

TEST(LocationDatabase, SummaryOfTheWorkedExampleHasTwoBlanksAfterTheCount) {
  TempDir dir;
  TLocationDatabase db;
  db.Open(dir.Write("QQWry.Dat", WorkedExample()));
  ASSERT_TRUE(db.QQWryLoaded());
  EXPECT_EQ(db.Summary(), "数据库大小:46字节 数据共:2条  数据库版本:");
}

TEST(LocationDatabase, SummaryCarriesTheVersion) {
  TempDir dir;
  const QQWryImage image = WriteQQWry({{0, 0xFFFFFFFF, "纯真网络", "2026年09月16日IP数据"}});
  TLocationDatabase db;
  db.Open(dir.Write("QQWry.Dat", image.bytes));
  EXPECT_EQ(db.Summary(), "数据库大小:" + std::to_string(image.bytes.size()) +
                              "字节 数据共:1条  数据库版本:2026年09月16日");
}

struct TextCase {
  const char* address;
  const char* text;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.address; }
};

class LocationTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(LocationTextTest, IsCountryThenAreaOrTheErrorText) {
  TempDir dir;
  const QQWryImage image = WriteQQWry({{0, 0x00FFFFFF, "A", "B"},
                                       {0x01000000, 0x01FFFFFF, "", ""},
                                       {0x02000000, 0xFFFFFFFF, "中国", "北京"}});
  TLocationDatabase db;
  db.Open(dir.Write("QQWry.Dat", image.bytes));
  EXPECT_EQ(db.GetIPtoAdder(GetParam().address), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Addresses, LocationTextTest,
                         ::testing::Values(TextCase{"0.1.2.3", "AB"}, TextCase{"1.2.3.4", ""},
                                           TextCase{"8.8.8.8", "中国北京"},
                                           TextCase{"1.2.3", "IP地址格式不对!"},
                                           TextCase{"a.b.c.d", "IP地址格式不对!"},
                                           TextCase{"", "IP地址格式不对!"}));

TEST(LocationDatabase, WorkedExampleUnknownArea) {
  TempDir dir;
  TLocationDatabase db;
  db.Open(dir.Write("QQWry.Dat", WorkedExample()));
  EXPECT_EQ(db.GetIPtoAdder("9.9.9.9"), "A未知地区");
}

TEST(LocationDatabase, WithoutADatabaseEveryTextSaysSo) {
  TempDir dir;
  TLocationDatabase db;
  db.Open(dir.Path("QQWry.Dat"));  // no file: no failure, just not loaded
  EXPECT_FALSE(db.QQWryLoaded());
  EXPECT_EQ(db.QQWryDb(), nullptr);
  EXPECT_EQ(db.GetIPtoAdder("1.2.3.4"), "缺少数据库QQWry.dat");
  EXPECT_EQ(db.GetIPtoAdder("1.2.3"), "缺少数据库QQWry.dat");
  EXPECT_EQ(db.Summary(), "");

  std::filesystem::create_directory(dir.Path("QQWry.Dat"));  // a folder is no database either
  db.Open(dir.Path("QQWry.Dat"));
  EXPECT_FALSE(db.QQWryLoaded());
}

// Only a missing path or a folder means "no database"; anything else at the path is opened, and
// what cannot be opened is reported (the window shows it at start-up) rather than passed over.
TEST(LocationDatabase, WhatIsNotAFolderIsOpenedAndItsFailureReported) {
  TempDir dir;
  const std::string fifo = dir.Path("QQWry.Dat");
#ifdef _WIN32
  // Windows has no FIFO in its file system: a file that another handle holds without sharing
  // cannot be opened either.
  { std::ofstream(std::filesystem::path(fifo)) << "held"; }
  const HANDLE holder = ::CreateFileW(std::filesystem::path(fifo).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Closer {
    HANDLE handle;
    ~Closer() { ::CloseHandle(handle); }
  } const closer{holder};
#else
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  TLocationDatabase db;
  try {
    db.Open(fifo);  // must neither wait for a writer nor pass as missing
    ADD_FAILURE() << "a FIFO opened as a database";
  } catch (const QQWryOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(fifo), std::string::npos) << e.what();
  }
  EXPECT_FALSE(db.QQWryLoaded());
  EXPECT_EQ(db.GetIPtoAdder("1.2.3.4"), "缺少数据库QQWry.dat");

#ifndef _WIN32  // Windows lets only administrators make symbolic links
  std::filesystem::create_symlink(dir.Path("nowhere"), dir.Path("dangling"));
  db.Open(dir.Path("dangling"));  // a link to nothing is a missing file
  EXPECT_FALSE(db.QQWryLoaded());
#endif
}

// The database path is the executable's folder (this test's binary), whatever the working
// folder, with the lower-case spelling accepted when it is the only one.
TEST(LocationDatabase, PathIsBesideTheExecutable) {
  const std::string folder = platform::ProgramFolder();
  ASSERT_FALSE(folder.empty());
#ifdef _WIN32
  ASSERT_EQ(folder.back(), '\\');
#else
  ASSERT_EQ(folder.back(), '/');
#endif
  const std::string upper = folder + "QQWry.Dat";
  const std::string lower = folder + "QQWry.dat";
  ASSERT_FALSE(std::filesystem::exists(upper));
  ASSERT_FALSE(std::filesystem::exists(lower));

  TempDir elsewhere;
  elsewhere.Write("QQWry.Dat", WorkedExample());  // in the working folder: does not count
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path(""));
  EXPECT_EQ(QQWryDatabasePath(), upper);
  TLocationDatabase db;
  db.Open(QQWryDatabasePath());
  EXPECT_FALSE(db.QQWryLoaded());

  {
    std::ofstream(lower, std::ios::binary) << WorkedExample();
#ifdef _WIN32
    // Windows file names ignore case: either spelling names the one file.
    EXPECT_EQ(QQWryDatabasePath(), upper);
#else
    EXPECT_EQ(QQWryDatabasePath(), lower);
#endif
    std::ofstream(upper, std::ios::binary) << WorkedExample();
    EXPECT_EQ(QQWryDatabasePath(), upper);
    db.Open(QQWryDatabasePath());
    EXPECT_TRUE(db.QQWryLoaded());
  }
  std::filesystem::remove(lower);
  std::filesystem::remove(upper);
  std::filesystem::current_path(old_cwd);
}

}  // namespace
}  // namespace quorvex::geo
