// The privileged helper as users meet it: an unprivileged user who may run a helper with
// capabilities sees another user's connections and ends their processes; without it, or outside
// its group, the user sees and ends only their own; the program never holds a capability; the
// environment cannot load code into the helper. The users exist only as numeric IDs that no
// account uses, taken for the test and left behind with nothing to remove. Needs root (CI runs
// as root); skipped otherwise.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/capability.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <elf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "helper/helper_protocol.h"
#include "tests/helper/helper_session.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_folder.h"

namespace quorvex::helper {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::EnvironmentChanges;

// The CLI's echo request goes to a loopback proxy port that refuses at once.
const EnvironmentChanges kEnvironment = {
    {"http_proxy", "http://127.0.0.1:9"}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}};

constexpr std::uint64_t kHelperCapabilities = (std::uint64_t{1} << CAP_KILL) |
                                              (std::uint64_t{1} << CAP_SYS_PTRACE) |
                                              (std::uint64_t{1} << CAP_DAC_READ_SEARCH);

// Three IDs that neither an account nor a group uses.
std::vector<unsigned> UnusedIds() {
  std::vector<unsigned> ids;
  for (unsigned id = 61000 + static_cast<unsigned>(::getpid() % 1000) * 3; ids.size() < 3; ++id) {
    if (::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr) ids.push_back(id);
  }
  return ids;
}

void SetFileCapabilities(const fs::path& program, const char* text) {
  std::unique_ptr<_cap_struct, int (*)(void*)> caps(cap_from_text(text), &cap_free);
  ASSERT_TRUE(caps);
  ASSERT_EQ(cap_set_file(program.c_str(), caps.get()), 0) << program;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string StatusLine(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":"))
      return line.substr(line.find_first_not_of(" \t", key.size() + 1));
  }
  return {};
}

bool Exists(pid_t pid) {
  return fs::exists("/proc/" + std::to_string(pid));
}

class HelperPrivilegeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start processes as other users";
    const auto ids = UnusedIds();
    victim_ = ids[0];
    user_ = ids[1];
    group_ = ids[2];
    fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    for (const char* sub : {"victim", "plain", "helped"})
      fs::create_directory(folder_.Path() / sub);
    victim_name_ = "qvx-victim-" + std::to_string(::getpid());
    Install(QUORVEX_CONN_PEER, "victim/" + victim_name_);
    for (const char* sub : {"plain", "helped"}) {
      Install(QUORVEX_CLI, std::string(sub) + "/quorvex-cli");
      Install(QUORVEX_HELPER_PROBE, std::string(sub) + "/probe");
    }
    // As the package installs it: root:quorvex 0750 with the three capabilities.
    const fs::path helper = Path("helped/" + std::string(kHelperFileName));
    fs::copy_file(QUORVEX_HELPER, helper);
    ASSERT_EQ(::chown(helper.c_str(), 0, group_), 0);
    ASSERT_EQ(::chmod(helper.c_str(), 0750), 0);
    SetFileCapabilities(helper, "cap_kill,cap_sys_ptrace,cap_dac_read_search+ep");

    // The victim: another user's process holding a loopback connection to itself.
    victim_process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QUORVEX_RUN_AS, std::to_string(victim_), std::to_string(victim_),
                                 "--", Path("victim/" + victim_name_).string()});
    const std::string listening = victim_process_->Ask("listen 127.0.0.1");
    ASSERT_TRUE(listening.starts_with("ok ")) << listening;
    port_ = listening.substr(3);
    ASSERT_TRUE(victim_process_->Ask("connect 127.0.0.1 " + port_).starts_with("ok "));
    ASSERT_TRUE(victim_process_->Ask("accept").starts_with("ok "));
  }

  fs::path Path(const std::string& relative) const { return folder_.Path() / relative; }

  void Install(const char* from, const std::string& to) {
    fs::copy_file(from, Path(to));
    fs::permissions(Path(to), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  }

  // argv run as the test's user, in the helper's group when `in_group`.
  std::vector<std::string> AsUser(bool in_group, const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env = {}) const {
    std::string groups = std::to_string(user_);
    if (in_group) groups += "," + std::to_string(group_);
    std::vector<std::string> full = {QUORVEX_RUN_AS, std::to_string(user_), groups};
    for (const std::string& entry : env) {
      full.push_back("--env");
      full.push_back(entry);
    }
    full.push_back("--");
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
  }

  // The CLI's rows (PID, name, path) whose local or remote port is the victim's listening port.
  std::vector<std::vector<std::string>> VictimRows(const std::string& sub, bool in_group) {
    int status = 0;
    const std::string out = testing::RunAndCapture(
        AsUser(in_group, {Path(sub + "/quorvex-cli").string(), "--all", "--format", "tsv"}),
        &status, kEnvironment);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(out)) {
      auto fields = Fields(line);
      if (fields.size() != 12) continue;
      if (fields[5] == port_ || fields[8] == port_)
        rows.push_back({fields[0], fields[1], fields[11]});
    }
    return rows;
  }

  void ExpectEndingReachesTheVictimOnlyThroughTheHelper(const char* mode);

  testing::TempFolder folder_;
  unsigned victim_ = 0, user_ = 0, group_ = 0;
  std::string victim_name_;
  std::string port_;
  std::unique_ptr<ChildProcess> victim_process_;
};

TEST_F(HelperPrivilegeTest, AnotherUsersConnectionsAreSeenOnlyThroughTheHelper) {
  // Without a helper, and with one this user may not run (not in its group), the victim's
  // sockets have no visible owner and their rows are left out.
  EXPECT_TRUE(VictimRows("plain", true).empty());
  EXPECT_TRUE(VictimRows("helped", false).empty());

  // The client end and the accepted end (a listener has no remote end and is no row).
  const auto rows = VictimRows("helped", true);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], std::to_string(victim_process_->Pid()));
    EXPECT_EQ(row[1], victim_name_);
    EXPECT_EQ(row[2], Path("victim/" + victim_name_).string());
  }
}

// `mode` is the probe's way of ending: by name in one request, or the window's way (list the
// processes, then end the listed ones).
void HelperPrivilegeTest::ExpectEndingReachesTheVictimOnlyThroughTheHelper(const char* mode) {
  for (const auto& [sub, in_group] : {std::pair{"plain", true}, std::pair{"helped", false}}) {
    const std::string out = testing::RunAndCapture(
        AsUser(in_group, {Path(std::string(sub) + "/probe").string(), mode, victim_name_}));
    EXPECT_NE(out.find("result 0\n"), std::string::npos) << sub << ": " << out;
    EXPECT_NE(out.find("capeff 0000000000000000\n"), std::string::npos) << sub << ": " << out;
    EXPECT_FALSE(victim_process_->Poll().has_value()) << sub;
  }
  const std::string out =
      testing::RunAndCapture(AsUser(true, {Path("helped/probe").string(), mode, victim_name_}));
  EXPECT_NE(out.find("result 1\n"), std::string::npos) << out;
  // The program held nothing while the helper ended the process for it.
  EXPECT_NE(out.find("capeff 0000000000000000\n"), std::string::npos) << out;
  const int status = victim_process_->Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(HelperPrivilegeTest, EndingByNameReachesAnotherUsersProcessOnlyThroughTheHelper) {
  ExpectEndingReachesTheVictimOnlyThroughTheHelper("kill");
}

TEST_F(HelperPrivilegeTest, EndingListedProcessesReachesAnotherUsersProcessOnlyThroughTheHelper) {
  ExpectEndingReachesTheVictimOnlyThroughTheHelper("end");
}

// The helper that `program` started, once it is there; 0 when none comes within 30 s.
pid_t HelperOf(pid_t program) {
  for (int tries = 0; tries < 600; ++tries) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (StatusLine(std::stoi(name), "PPid") == std::to_string(program)) return std::stoi(name);
    }
    ::usleep(50000);
  }
  return 0;
}

// `program` holds no capability while the helper it started holds exactly its three; the helper
// ends once `program` has.
void ExpectCapabilitiesOnlyInTheHelper(ChildProcess& program, const fs::path& helper_path) {
  const pid_t helper = HelperOf(program.Pid());
  ASSERT_NE(helper, 0) << "no helper was started";
  EXPECT_EQ(StatusLine(program.Pid(), "CapEff"), "0000000000000000");
  EXPECT_EQ(StatusLine(program.Pid(), "CapPrm"), "0000000000000000");
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(helper) + "/exe"), helper_path);
  EXPECT_EQ(std::stoull(StatusLine(helper, "CapEff"), nullptr, 16), kHelperCapabilities);
  program.Signal(SIGTERM);
  program.Wait();
  for (int i = 0; i < 500 && Exists(helper); ++i) ::usleep(10000);
  EXPECT_FALSE(Exists(helper));
}

TEST_F(HelperPrivilegeTest, TheCliHoldsNoCapabilityWhileItsHelperHoldsThem) {
  ChildProcess cli(AsUser(true, {Path("helped/quorvex-cli").string(), "--all", "--format", "tsv",
                                 "--watch", "1"}),
                   kEnvironment);
  // The first listing is printed once the helper has answered for it.
  bool victim_listed = false;
  while (const auto line = cli.ReadLine()) {
    if (line->find(victim_name_) != std::string::npos) {
      victim_listed = true;
      break;
    }
  }
  ASSERT_TRUE(victim_listed);
  ExpectCapabilitiesOnlyInTheHelper(cli, Path("helped/" + std::string(kHelperFileName)));
}

#ifdef QUORVEX_APP
TEST_F(HelperPrivilegeTest, TheWindowHoldsNoCapabilityWhileItsHelperHoldsThem) {
  Install(QUORVEX_APP, "helped/quorvex");
  // The user's own runtime folder for the instance lock, as a session would have it.
  const fs::path runtime = Path("runtime");
  fs::create_directory(runtime);
  ASSERT_EQ(::chown(runtime.c_str(), user_, user_), 0);
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  EnvironmentChanges environment = kEnvironment;
  environment["QT_QPA_PLATFORM"] = "offscreen";
  environment["XDG_RUNTIME_DIR"] = runtime.string();
  environment["HOME"] = runtime.string();
  environment["LSAN_OPTIONS"] = "detect_leaks=0";
  ChildProcess window(AsUser(true, {Path("helped/quorvex").string()}), environment);
  // The first refresh starts the helper.
  ExpectCapabilitiesOnlyInTheHelper(window, Path("helped/" + std::string(kHelperFileName)));
}
#endif

// AT_SECURE from the process's auxiliary vector (getauxval(3)).
std::optional<std::uint64_t> SecureMode(pid_t pid) {
  std::ifstream auxv("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
  Elf64_auxv_t entry{};
  while (auxv.read(reinterpret_cast<char*>(&entry), sizeof entry)) {
    if (entry.a_type == AT_SECURE) return entry.a_un.a_val;
    if (entry.a_type == AT_NULL) break;
  }
  return std::nullopt;
}

TEST_F(HelperPrivilegeTest, EnvironmentLoadsNothingIntoTheHelper) {
  // A folder of the user's own, with a library whose constructor leaves a marker file, also
  // offered as libcap under LD_LIBRARY_PATH, and folders for Qt's plugins and iconv's modules.
  const fs::path own = Path("own");
  fs::create_directories(own / "lib");
  fs::create_directories(own / "plugins");
  fs::create_directories(own / "gconv");
  fs::copy_file(QUORVEX_PRELOAD_MARKER, own / "marker.so");
  fs::copy_file(QUORVEX_PRELOAD_MARKER, own / "lib" / "libcap.so.2");
  for (const auto& entry : fs::recursive_directory_iterator(own)) {
    ASSERT_EQ(::chown(entry.path().c_str(), user_, user_), 0);
  }
  ASSERT_EQ(::chown(own.c_str(), user_, user_), 0);
  const fs::path marker = own / "loaded";
  const std::vector<std::string> hostile = {
      "LD_PRELOAD=" + (own / "marker.so").string(), "LD_LIBRARY_PATH=" + (own / "lib").string(),
      "QT_PLUGIN_PATH=" + (own / "plugins").string(), "GCONV_PATH=" + (own / "gconv").string(),
      "QUORVEX_TEST_MARKER=" + marker.string()};
  const std::uint32_t victim_pid = static_cast<std::uint32_t>(victim_process_->Pid());
  Request processes;
  processes.verb = Verb::Processes;
  processes.pids = {victim_pid};

  // The same copy without capabilities runs in the normal mode: there the preload does load,
  // which shows that the marker would tell.
  fs::copy_file(QUORVEX_HELPER, own / "plain-helper");
  ASSERT_EQ(::chown((own / "plain-helper").c_str(), user_, user_), 0);
  {
    testing::HelperSession plain(
        AsUser(false, {(own / "plain-helper").string()}, {hostile[0], hostile[4]}));
    ASSERT_TRUE(plain.Ask(Request{}).has_value());
    EXPECT_TRUE(fs::exists(marker));
    plain.Finish();
    fs::remove(marker);
  }

  const auto answers = [&](const std::vector<std::string>& env,
                           std::optional<std::uint64_t>* secure) {
    testing::HelperSession session(
        AsUser(true, {Path("helped/" + std::string(kHelperFileName)).string()}, env));
    std::vector<std::string> said;
    const auto hello = session.Ask(Request{});
    if (!hello || hello->status != Status::Ok) return said;
    if (secure != nullptr) *secure = SecureMode(session.Pid());
    const auto parsed = ParseHelloAnswer(hello->payload);
    said.push_back("caps " + std::to_string(parsed ? parsed->capabilities : 0));
    const auto listed = session.Ask(processes);
    if (listed && listed->status == Status::Ok) {
      for (const auto& process :
           ParseProcessesAnswer(listed->payload).value_or(std::vector<ProcessAnswer>{})) {
        said.push_back(std::to_string(process.pid) + " " + process.image_name + " " +
                       process.image_path);
      }
    }
    return said;
  };
  const auto clean = answers({}, nullptr);
  ASSERT_EQ(clean.size(), 2u);
  EXPECT_EQ(clean[0], "caps " + std::to_string(kHelperCapabilities));
  EXPECT_EQ(clean[1], std::to_string(victim_pid) + " " + victim_name_ + " " +
                          Path("victim/" + victim_name_).string());
  std::optional<std::uint64_t> secure;
  EXPECT_EQ(answers(hostile, &secure), clean);
  EXPECT_FALSE(fs::exists(marker)) << "the environment loaded a library into the helper";
  // What keeps it out is glibc's secure mode, which the kernel turns on for a program that
  // gains capabilities at exec.
  EXPECT_EQ(secure, std::optional<std::uint64_t>(1));
}

// The helper's own part: it loads libc and libcap only, and takes nothing from the environment
// or the locale, so that it does not rest on secure mode alone.
TEST(HelperBinary, LoadsOnlyLibcAndLibcapAndReadsNoEnvironment) {
  int status = 0;
  const std::string dynamic =
      testing::RunAndCapture({"/usr/bin/readelf", "--wide", "--dynamic", QUORVEX_HELPER}, &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "readelf is missing";
  std::vector<std::string> needed;
  for (const std::string& line : Lines(dynamic)) {
    const auto open = line.find("Shared library: [");
    if (line.find("(NEEDED)") == std::string::npos || open == std::string::npos) continue;
    const auto start = open + 17;
    needed.push_back(line.substr(start, line.find(']', start) - start));
  }
  // The dynamic loader is glibc's own part (static libstdc++ reaches its TLS entry point).
  std::erase_if(needed, [](const std::string& name) { return name.starts_with("ld-linux"); });
  std::sort(needed.begin(), needed.end());
  EXPECT_EQ(needed, (std::vector<std::string>{"libc.so.6", "libcap.so.2"}));

  // The name in the last column of each symbol line, without its version.
  std::vector<std::string> imported;
  for (const std::string& line : Lines(
           testing::RunAndCapture({"/usr/bin/readelf", "--wide", "--dyn-syms", QUORVEX_HELPER}))) {
    std::istringstream words(line);
    std::string word, last;
    while (words >> word) last = word;
    imported.push_back(last.substr(0, last.find('@')));
  }
  ASSERT_NE(std::find(imported.begin(), imported.end(), "cap_get_proc"), imported.end());
  for (const char* name :
       {"getenv", "secure_getenv", "setlocale", "newlocale", "iconv_open", "dlopen"}) {
    EXPECT_EQ(std::find(imported.begin(), imported.end(), name), imported.end()) << name;
  }
}

}  // namespace
}  // namespace quorvex::helper
