// quorvex-cli.exe's connection listing on Windows: one refresh over the system's table, written
// byte for byte as on Linux (no "\r" before "\n").
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/run_program.h"

namespace quorvex {
namespace {

TEST(WindowsCliListing, PrintsTheCaptionsAndTheRowsWithPlainLineEnds) {
  const testing::ProgramResult r =
      testing::RunProgram({QUORVEX_CLI, "--all", "--format", "tsv", "--db", "none.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header =
      "PID\t程序名称\t协议\t本地主机\t本地IP\t本地端口\t远程服务器\t远程IP\t远程端口\t状态\t地址\t"
      "文件路径\n";
  EXPECT_EQ(r.out.rfind(header, 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // Every row (the other tests' loopback connections, where the system names their owner) has
  // the PID and the 11 texts.
  for (std::size_t start = header.size(), end; start < r.out.size(); start = end + 1) {
    end = r.out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string row = r.out.substr(start, end - start);
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 11) << row;
  }
}

}  // namespace
}  // namespace quorvex
