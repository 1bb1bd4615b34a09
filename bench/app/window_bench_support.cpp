/*
 * Creates the Qt application the benchmarks run under and fills made-up connection rows whose
 * texts come only from the row index and the generation, so equal arguments give equal rows.
 */
#include "bench/app/window_bench_support.h"

#include <array>
#include <string>

namespace quorvex::bench {
namespace {

constexpr std::array<const char*, 8> kLocations{
    "北京市 联通",       "广东省深圳市 电信", "上海市 移动",  "浙江省杭州市 阿里云",
    "江苏省南京市 电信", "四川省成都市 联通", "湖北省武汉市", "美国 加利福尼亚州",
};

}  // namespace

std::unique_ptr<QApplication> BenchApplication(int& argc, char** argv) {
  // Only an unset or empty platform is replaced, and before the application is constructed, which
  // reads it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QApplication>(argc, argv);
}

std::vector<connections::TConnectionRow> BusyRows(int count, int generation) {
  std::vector<connections::TConnectionRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int program = i % 40;
    // The remote end moves by one generation's row count, e.g. remote 70000 gives "5.69.48."
    // before the last part.
    const int remote = i + generation * count;
    connections::TConnectionRow row;
    row.Caption = std::to_string(1000 + program * 7);
    row.SubItems = {
        "program" + std::to_string(program) + ".bin",
        "TCP",
        "workstation-01",
        "192.168.1." + std::to_string(10 + i % 4),
        std::to_string(30000 + i % 30000),
        "",
        std::to_string(1 + remote / 16384 % 223) + "." + std::to_string(remote / 64 % 256) + "." +
            std::to_string(remote % 64) + "." + std::to_string(1 + i % 250),
        std::to_string(i % 3 == 0 ? 443 : 80),
        i % 5 == 0 ? "TIME-WAIT" : "ESTABLISHED",
        std::string(kLocations[static_cast<std::size_t>(i) % kLocations.size()]) + " " +
            std::to_string(i % 120),
        "/usr/lib/programs/program" + std::to_string(program) + "/bin/program" +
            std::to_string(program) + ".bin",
    };
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quorvex::bench
