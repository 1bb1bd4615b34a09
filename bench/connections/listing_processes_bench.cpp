// Whole processes against whole processes: `quorvex-cli --all --format tsv`, the bare listing
// (listing_floor) and `ss -tanp`, each started anew and writing to /dev/null, while two peers
// hold N established loopback connections (a further pair for every 15,000). The three run in turn,
// round after round, so that whatever else the machine does falls on all of them alike; the medians
// of wall, user and system time and the largest peak RSS are printed, then the ratios.
//   quorvex_listing_processes_bench --cli PATH [--rounds N] [--counts N,N,...]
// The CLI finds its database beside itself, as installed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/posix/connection_holders.h"

extern char** environ;

namespace {

struct Run {
  double wall, user, system;  // seconds
  long maxRssKiB;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

Run RunOnce(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed");
  }
  return {wall.count(), Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Summary {
  double wall, user, system;
  long maxRssKiB;
};

Summary Summarise(const std::vector<Run>& runs) {
  std::vector<double> wall, user, system;
  long rss = 0;
  for (const Run& run : runs) {
    wall.push_back(run.wall);
    user.push_back(run.user);
    system.push_back(run.system);
    rss = std::max(rss, run.maxRssKiB);
  }
  return {Median(wall), Median(user), Median(system), rss};
}

std::string SsPath() {
  for (const char* path : {"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  throw std::runtime_error("ss is not installed");
}

std::vector<unsigned> ParseCounts(const std::string& text) {
  std::vector<unsigned> counts;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    counts.push_back(static_cast<unsigned>(std::stoul(text.substr(at, comma - at))));
    at = comma + 1;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cli;
  int rounds = 7;
  std::vector<unsigned> counts = {1000, 10000, 30000};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--cli") {
      cli = argv[i + 1];
    } else if (option == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--counts") {
      counts = ParseCounts(argv[i + 1]);
    }
  }
  if (cli.empty()) {
    std::fprintf(stderr,
                 "usage: quorvex_listing_processes_bench --cli PATH [--rounds N] "
                 "[--counts N,N,...]\n");
    return 2;
  }
  struct Program {
    const char* label;
    std::vector<std::string> argv;
    std::vector<Run> runs;
  };
  std::printf("%-8s %-34s %8s %8s %8s %9s\n", "conns", "program", "wall ms", "user ms", "sys ms",
              "peak RSS");
  for (const unsigned count : counts) {
    // Peers of at most kPerPair connections each: a process may hold only so many descriptors
    // (20,000 here, a hard limit that root without CAP_SYS_RESOURCE cannot raise).
    constexpr unsigned kPerPair = 15000;
    std::vector<std::unique_ptr<quorvex::testing::ConnectionHolders>> holders;
    for (unsigned held = 0; held < count; held += kPerPair) {
      holders.push_back(std::make_unique<quorvex::testing::ConnectionHolders>(
          QUORVEX_CONN_PEER, std::min(kPerPair, count - held)));
    }
    std::vector<Program> programs = {
        {"quorvex-cli --all --format tsv", {cli, "--all", "--format", "tsv"}, {}},
        {"listing_floor", {QUORVEX_LISTING_FLOOR}, {}},
        {"ss -tanp", {SsPath(), "-tanp"}, {}},
    };
    for (Program& program : programs) RunOnce(program.argv);  // page cache and dentries warm
    for (int round = 0; round < rounds; ++round) {
      // Each round starts with another program, so that none always runs right after another.
      for (std::size_t i = 0; i < programs.size(); ++i) {
        Program& program = programs[(i + static_cast<std::size_t>(round)) % programs.size()];
        program.runs.push_back(RunOnce(program.argv));
      }
    }
    std::vector<Summary> summaries;
    for (const Program& program : programs) {
      const Summary s = Summarise(program.runs);
      summaries.push_back(s);
      std::printf("%-8u %-34s %8.1f %8.1f %8.1f %6ld MiB\n", count, program.label, s.wall * 1e3,
                  s.user * 1e3, s.system * 1e3, s.maxRssKiB / 1024);
    }
    std::printf("%-8u ratios of quorvex-cli's median wall time: %.2fx the floor, %.2fx ss -tanp\n",
                count, summaries[0].wall / summaries[1].wall,
                summaries[0].wall / summaries[2].wall);
    std::fflush(stdout);
  }
  return 0;
}
