// The program's process routines as a user would run them, for the tests of the privileged
// helper: copied beside a helper (or not) and started as an unprivileged user.
//   kill NAME   KillProcessByName(NAME); prints "result 0|1"
//   end NAME    as the window does it: lists the processes of NAME, then ends exactly those;
//               prints "result 1" when every one of them ended (at least one), else "result 0"
// Then, in every mode, prints "capeff HEX" (the CapEff line of /proc/self/status), so that the
// test sees whether the program held a capability after doing its work.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "process/kill_process.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "kill") == 0) {
    std::cout << "result " << (quorvex::process::KillProcessByName(argv[2]) ? 1 : 0) << '\n';
  } else if (argc == 3 && std::strcmp(argv[1], "end") == 0) {
    const auto processes = quorvex::process::FindProcessesByName(argv[2]);
    const auto report = quorvex::process::EndProcesses(processes);
    const bool all =
        !processes.empty() && report.Count(quorvex::platform::EndResult::Ended) == processes.size();
    std::cout << "result " << (all ? 1 : 0) << '\n';
  } else {
    return 64;
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("CapEff:"))
      std::cout << "capeff " << line.substr(line.find_first_not_of(" \t", 7)) << '\n';
  }
  return 0;
}
