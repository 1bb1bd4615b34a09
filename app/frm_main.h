// TFrmMain, the main window's logic: its fields, the creation, show and destroy steps, the
// refresh of the connection list and the command handlers. It holds no widget; it drives them
// through IFrmMainView.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/background_request.h"
#include "app/frm_main_view.h"
#include "connections/ip_helper_api.h"
#include "platform/process_list.h"
#include "process/kill_process.h"

namespace quorvex::geo {
class TLocationDatabase;
}

namespace quorvex::app {

// The application's title: the single-instance key and the caption of the error box.
inline constexpr char ApplicationTitle[] = "Zentarok";

// Program-wide texts, set by FormCreate.
extern std::string SoftwareId;
extern std::string SoftwareTitle;

// The update page's address up to and including its query key (a build setting, ends in "/?v=").
extern const char* const UpdateUrlPrefix;

// The program's one database reader and its loaded flag (QQWryDb, QQWryLoaded).
geo::TLocationDatabase& QQWryDatabase();

// Leading and trailing characters up to U+0020 removed.
std::string TrimControls(const std::string& text);

// The public-address request of this build: nothing when no echo host is configured.
std::function<std::string()> SystemExternalIpRequest();

// The local time of day as HH:MM:SS.
std::string LocalClockText();

// How many PIDs the question before ending processes names; past this it gives the count only.
inline constexpr std::size_t kPidsNamedInQuestion = 12;

class TFrmMain {
 public:
  // The host facilities the creation steps use; tests replace them.
  struct TServices {
    std::function<void(std::vector<std::string>&)> AddLocalIpAddresses;
    std::function<std::string()> GetLocalComputerName;
    std::function<void()> BindGetExtendedTcpTable;
    std::function<std::string()> DatabasePath;
    // The processes that bear an image name, and ending a set of them.
    std::function<std::vector<platform::ProcessRecord>(const std::string&)> FindProcesses =
        &process::FindProcessesByName;
    std::function<process::TKillReport(const std::vector<platform::ProcessRecord>&)> EndProcesses =
        &process::EndProcesses;
    platform::ImageNameRules NameRules = platform::SystemImageNameRules();
    // The public-address request, run off the window's thread; empty: no request at all.
    std::function<std::string()> GetExternalIpAddress = SystemExternalIpRequest();
    std::function<std::string()> ClockText = &LocalClockText;
  };
  static TServices SystemServices();

  TFrmMain(IFrmMainView& view, geo::TLocationDatabase& database,
           TServices services = SystemServices());
  TFrmMain(const TFrmMain&) = delete;
  TFrmMain& operator=(const TFrmMain&) = delete;

  using THandler = void (TFrmMain::*)();
  // Runs an event handler the way the application object does: an exception that escapes it is
  // shown in the error box and the program goes on.
  void Perform(THandler handler) noexcept;

  // The program body's start: the creation steps, the first refresh, then the window shown, so it
  // is first seen with its rows in place. False, with nothing shown, when the window was closed
  // before it could be shown (a request to end during start-up).
  bool CreateAndShow();

  void FormCreate();
  void FormShow();
  void FormDestroy();
  // The window has been closed: a running refresh stops at its next event pass and no further
  // refresh starts.
  void FormClosed() noexcept;

  void ButtonReloadClick();  // also the handler of CheckBoxRemote
  void CheckBox1Click();
  void Timer1Timer();
  void N2Click();
  void N3Click();
  void N1Click();
  void Button2Click();
  void Button1Click();
  void ListViewIPaddressClick();

  // Rebuilds the list. A request made while a refresh runs (from an event handled during it) does
  // not start inside it: it is remembered, and one more refresh runs when the running one ends,
  // however many requests came in meanwhile.
  void RefreshConnectionList();
  std::string GetIPtoAdder(const std::string& IpName) const;

  bool Refreshing() const noexcept { return FRefreshing; }
  // The window has been closed (FormClosed ran); it must not be shown again.
  bool Closed() const noexcept { return FClosed; }

  // A public-address request is under way.
  bool ExternalIpRequestRunning() const noexcept { return echo_ && echo_->Running(); }

  std::vector<std::string> FLocalIpAddresses;
  std::string FLocalComputerName;
  std::optional<connections::TcpTableBuffer> FExtendedTcpTable;
  // The latest answer of the echo service, set when it arrives (empty until then, and after a
  // request that failed).
  std::string FExternalIpAddress;

 private:
  void RunRefresh();
  void StartExternalIpRequest();
  // Panel 0: the outcome of the latest command, the public address, the rows shown and the
  // time of the latest refresh.
  void ShowListState();
  // Ends the processes named by one row's image-name cell after the user agreed; false when no
  // refresh is needed (no such process, or the user said no).
  bool EndProcessesOfRow(const connections::TConnectionRow& row);

  IFrmMainView& view_;
  geo::TLocationDatabase& database_;
  TServices services_;
  std::unique_ptr<TBackgroundRequest> echo_;
  connections::TRefreshCounts counts_;
  bool refreshed_ = false;
  std::string lastRefreshTime_;
  std::string commandNote_;
  bool FRefreshing = false;
  bool FRefreshPending = false;
  bool FClosed = false;
};

}  // namespace quorvex::app
