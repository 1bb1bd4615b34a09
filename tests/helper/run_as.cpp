// Starts a program as another user, for the tests that need an unprivileged user: must be run as
// root. The variables given with --env go to the program alone, not to this launcher, so that a
// test's LD_PRELOAD reaches only the program under test.
//   run_as UID GID[,GROUP...] [--env NAME=VALUE]... -- PROGRAM [ARG...]
// Exit 126 when the identity cannot be taken, 127 when the program cannot be started.
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<gid_t> ParseGroups(const char* text) {
  std::vector<gid_t> groups;
  const char* at = text;
  for (;;) {
    char* end = nullptr;
    groups.push_back(static_cast<gid_t>(std::strtoul(at, &end, 10)));
    if (*end != ',') break;
    at = end + 1;
  }
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 64;
  const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
  const std::vector<gid_t> groups = ParseGroups(argv[2]);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  int at = 3;
  for (; at + 1 < argc && std::strcmp(argv[at], "--env") == 0; at += 2) {
    environment.emplace_back(argv[at + 1]);
  }
  if (at >= argc || std::strcmp(argv[at], "--") != 0 || at + 1 >= argc) return 64;
  if (::setgroups(groups.size() - 1, groups.data() + 1) != 0 || ::setgid(groups[0]) != 0 ||
      ::setuid(uid) != 0) {
    return 126;
  }
  std::vector<char*> env;
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);
  ::execve(argv[at + 1], argv + at + 1, env.data());
  return 127;
}
