// A process list the test sets up, behind the end-process command's two services: the search by
// image name (exact) and the ending, which records what it ended and answers as the test says.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/frm_main.h"

namespace quorvex::testing {

struct TFakeProcesses {
  std::vector<platform::ProcessRecord> Running;
  std::map<std::uint32_t, platform::EndResult> Outcomes;  // Ended where none is given
  std::vector<std::string> Searched;
  std::vector<std::uint32_t> Ended;

  void Install(app::TFrmMain::TServices& services) {
    services.FindProcesses = [this](const std::string& name) {
      Searched.push_back(name);
      std::vector<platform::ProcessRecord> found;
      for (const auto& process : Running) {
        if (process.image_name == name) found.push_back(process);
      }
      return found;
    };
    services.EndProcesses = [this](const std::vector<platform::ProcessRecord>& processes) {
      process::TKillReport report;
      for (const auto& process : processes) {
        Ended.push_back(process.pid);
        const auto outcome = Outcomes.find(process.pid);
        report.Outcomes.push_back({process.pid, outcome == Outcomes.end()
                                                    ? platform::EndResult::Ended
                                                    : outcome->second});
      }
      return report;
    };
    services.NameRules = platform::ImageNameRules::Exact;
  }
};

}  // namespace quorvex::testing
