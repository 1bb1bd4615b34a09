// quorvex-cli: the connection rows and the location database on a terminal.
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "connections/row_text.h"
#include "platform/command_line.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvex-cli [SUBCOMMAND] [OPTIONS]\n"
    "\n"
    "Without a subcommand: list the IPv4 TCP connections of this machine's programs with the\n"
    "location of each remote end (see quorvex-cli --help-connections).\n"
    "\n"
    "Subcommands:\n"
    "  lookup [--db PATH] [ADDRESS...]   locate addresses (standard input when none are given)\n"
    "  dbinfo [--db PATH]                summary and facts of the location database\n"
    "  dump [--db PATH]                  every record of the database as CSV\n"
    "  build-db --from-csv FILE | --from-ipdb FILE --out PATH [--source TEXT] [--version TEXT]\n"
    "                                    write a location database\n"
    "\n"
    "Every subcommand takes --help.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex::cli;
  const quorvex::platform::StandardStreams streams;
  const std::vector<std::string> arguments = quorvex::platform::CommandLineArguments(argc, argv);
  // These string_views point into `arguments`, which lives until main returns. The dispatch below
  // takes the first element as the subcommand name.
  std::vector<std::string_view> args(arguments.begin(), arguments.end());
  try {
    if (!args.empty()) {
      const std::string_view first = args.front();
      // Each subcommand receives only the arguments that follow its name.
      const Args rest = Args(args).subspan(1);
      if (first == "lookup") return RunLookup(rest);
      if (first == "dbinfo") return RunDbInfo(rest);
      if (first == "dump") return RunDump(rest);
      if (first == "build-db") return RunBuildDb(rest);
      if (first == "help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      // This is answered by the no-subcommand path's own --help, so the connection options are
      // described by RunConnections.
      if (first == "--help-connections") {
        const std::string_view help[] = {"--help"};
        return RunConnections(help);
      }
      // Any other word that does not start with "-" is an unknown subcommand and exits with 2.
      // Options, including single-dash ones other than -h, fall through with the whole list.
      if (!first.starts_with("-")) {
        std::fprintf(stderr, "quorvex-cli: unknown subcommand '%s'\n%s",
                     quorvex::connections::SafeText(first).c_str(), kUsage);
        return 2;
      }
      // Only a leading --help prints the general usage. After a subcommand name, --help reaches
      // that subcommand instead.
      if (first == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
      }
    }
    // No arguments, or a leading option other than the help forms, runs the connection listing
    // with every argument, the first included.
    return RunConnections(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quorvex-cli: %s (see --help)\n",
                 quorvex::connections::SafeText(e.what()).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvex-cli: %s\n", quorvex::connections::SafeText(e.what()).c_str());
    return 1;
  }
}
