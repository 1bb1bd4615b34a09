// The fixture of the tests of TFrmMain: the form over a recording view, creation services that
// note the order they run in and install the fake TCP table, and a private folder for the
// database. Portable; the tests that need POSIX child processes use it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "geo/location_db.h"
#include "tests/app/fake_tcp_table.h"
#include "tests/app/recording_view.h"
#include "tests/support/temp_folder.h"

namespace quorvex::app {

class FrmMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    databasePath_ = (folder_.Path() / "QQWry.Dat").string();
    view_.Form = &form_;
  }

  TFrmMain::TServices Services() {
    return {
        [this](std::vector<std::string>& list) {
          steps_.push_back("local addresses");
          list.push_back("192.168.7.9");
        },
        [this] {
          steps_.push_back("computer name");
          return std::string("qvxhost");
        },
        [this] {
          steps_.push_back("table binding");
          testing::InstallFakeTcpTable();
        },
        [this] {
          steps_.push_back("database");
          return databasePath_;
        },
    };
  }

  void Create() {
    form_.Perform(&TFrmMain::FormCreate);
    ASSERT_TRUE(view_.Errors.empty()) << view_.Errors.front();
  }

  // An owner that is neither 0 nor this process. No process holds it (it lies above the PIDs
  // that Linux and Windows hand out), so its rows are the same whatever runs on the machine.
  static std::uint32_t OtherPid() { return 0x7FFFFFF0u; }

  quorvex::testing::TempFolder folder_;
  std::string databasePath_;
  std::vector<std::string> steps_;
  testing::TRecordingView view_;
  geo::TLocationDatabase database_;
  TFrmMain form_{view_, database_, Services()};
};

// A list row with only what the commands read: the image name and the image path.
inline connections::TConnectionRow RowWith(const std::string& name, const std::string& path) {
  connections::TConnectionRow row;
  row.SubItems[0] = name;
  row.SubItems[10] = path;
  return row;
}

}  // namespace quorvex::app
