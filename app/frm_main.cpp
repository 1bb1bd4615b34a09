// TFrmMain: creation steps, refresh and command handlers of the main window.
#include "app/frm_main.h"

#include <ctime>
#include <exception>
#include <utility>

#include "geo/location_db.h"
#include "net/local_addresses.h"
#include "net/net_helper_funcs.h"
#include "process/process_matching.h"

namespace quorvex::app {

std::string SoftwareId;
std::string SoftwareTitle;

geo::TLocationDatabase& QQWryDatabase() {
  static geo::TLocationDatabase database;
  return database;
}

std::string TrimControls(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return text.substr(first, last - first);
}

std::function<std::string()> SystemExternalIpRequest() {
  if (std::string(net::AddressEchoHost).empty()) return nullptr;
  return &net::GetExternalIpAddress;
}

std::string LocalClockText() {
  const std::time_t now = std::time(nullptr);
  // Called on the window's thread only, so the shared buffer of localtime is not contended.
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return std::string();
  char text[16];
  const std::size_t n = std::strftime(text, sizeof text, "%H:%M:%S", local);
  return std::string(text, n);
}

namespace {

// The echo service's answer as the status bar shows it: one short line of printable ASCII (an
// address), or nothing when the answer is anything else, such as an error page.
std::string DisplayableAddress(const std::string& answer) {
  const std::string text = TrimControls(answer);
  constexpr std::size_t kLongestAddress = 45;  // an IPv6 address with an embedded IPv4 one
  if (text.empty() || text.size() > kLongestAddress) return std::string();
  for (const char c : text) {
    if (c < 0x21 || c > 0x7e) return std::string();
  }
  return text;
}

std::string PidList(const std::vector<platform::ProcessRecord>& processes) {
  std::string text;
  for (std::size_t i = 0; i < processes.size() && i < kPidsNamedInQuestion; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(processes[i].pid);
  }
  if (processes.size() > kPidsNamedInQuestion) text += " …";
  return text;
}

std::string EndQuestion(const std::string& name,
                        const std::vector<platform::ProcessRecord>& processes) {
  return "结束所有名为“" + name + "”的进程？\n\n将结束 " + std::to_string(processes.size()) +
         " 个进程（PID: " + PidList(processes) + "）。\n这些进程中未保存的数据将会丢失。";
}

std::string EndOutcomeNote(const std::string& name, const process::TKillReport& report) {
  using platform::EndResult;
  std::string note =
      "已结束 " + std::to_string(report.Count(EndResult::Ended)) + " 个“" + name + "”进程";
  const std::pair<EndResult, const char*> reasons[] = {
      {EndResult::NoPermission, "权限不足"},
      {EndResult::Gone, "已退出"},
      {EndResult::Failed, "系统拒绝"},
  };
  for (const auto& [result, reason] : reasons) {
    if (const std::size_t n = report.Count(result); n > 0) {
      note += "，" + std::to_string(n) + " 个无法结束（" + reason + "）";
    }
  }
  return note;
}

// Thrown from the per-row event pass when the window was closed during it; ends that refresh.
// Not a std::exception, so nothing on the way mistakes it for a failure to report.
struct TRefreshAbandoned {};

}  // namespace

TFrmMain::TServices TFrmMain::SystemServices() {
  return {
      &net::AddLocalIpAddresses,
      &net::GetLocalComputerName,
      &connections::BindGetExtendedTcpTable,
      &geo::QQWryDatabasePath,
  };
}

TFrmMain::TFrmMain(IFrmMainView& view, geo::TLocationDatabase& database, TServices services)
    : view_(view), database_(database), services_(std::move(services)) {
  if (services_.GetExternalIpAddress) {
    echo_ = std::make_unique<TBackgroundRequest>(
        services_.GetExternalIpAddress,
        [this](std::function<void()> task) { view_.PostToWindowThread(std::move(task)); });
  }
}

void TFrmMain::Perform(THandler handler) noexcept {
  try {
    try {
      (this->*handler)();
    } catch (const std::exception& e) {
      view_.ShowError(e.what());
    } catch (...) {
      view_.ShowError("未知错误");
    }
  } catch (...) {
    // The error box itself failed (memory): there is nothing left to show it with.
  }
}

void TFrmMain::FormCreate() {
  // The caption: program title and version.
  SoftwareId = "Quorvex";
  SoftwareTitle = "Zentarok";
  view_.SetCaption(SoftwareTitle + view_.EditSoftVerText());
  // The machine's own IPv4 addresses, for the remote-only filter.
  FLocalIpAddresses.clear();
  services_.AddLocalIpAddresses(FLocalIpAddresses);
  // The computer name, shown as the local host of every row.
  FLocalComputerName = services_.GetLocalComputerName();
  // The table binding.
  services_.BindGetExtendedTcpTable();
  // The location database beside the program.
  database_.Open(services_.DatabasePath());
  // Its summary in the status bar.
  if (database_.QQWryLoaded()) view_.SetStatusPanelText(1, database_.Summary());
}

bool TFrmMain::CreateAndShow() {
  Perform(&TFrmMain::FormCreate);
  Perform(&TFrmMain::FormShow);
  if (FClosed) return false;
  view_.ShowForm();
  return true;
}

void TFrmMain::FormShow() {
  RefreshConnectionList();
}

void TFrmMain::FormDestroy() {
  FLocalIpAddresses.clear();
  FLocalIpAddresses.shrink_to_fit();
}

void TFrmMain::FormClosed() noexcept {
  FClosed = true;
  FRefreshPending = false;
}

void TFrmMain::RefreshConnectionList() {
  if (FRefreshing) {
    FRefreshPending = true;
    return;
  }
  struct TRunning {
    TFrmMain& form;
    explicit TRunning(TFrmMain& f) : form(f) { form.FRefreshing = true; }
    ~TRunning() {
      form.FRefreshing = false;
      form.FRefreshPending = false;  // a failed refresh takes the requests made during it along
    }
  } running(*this);
  do {
    FRefreshPending = false;
    if (FClosed) return;
    RunRefresh();
  } while (FRefreshPending);
}

void TFrmMain::StartExternalIpRequest() {
  if (!echo_) return;
  // One request at a time: while one is under way, its answer serves this refresh too.
  echo_->Start([this](const std::string& answer) {
    FExternalIpAddress = answer;
    ShowListState();
  });
}

void TFrmMain::ShowListState() {
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "  |  ";
    text += part;
  };
  add(commandNote_);
  if (const std::string address = DisplayableAddress(FExternalIpAddress); !address.empty()) {
    add("公网IP: " + address);
  }
  if (refreshed_) {
    add("显示 " + std::to_string(counts_.Added) + " 个连接，共 " +
        std::to_string(counts_.Connections) + " 个");
    add("刷新于 " + lastRefreshTime_);
  }
  view_.SetStatusPanelText(0, text);
}

void TFrmMain::RunRefresh() {
  view_.ProcessMessages();  // the event pass before the list changes
  if (FClosed) return;
  StartExternalIpRequest();
  counts_ = {};
  view_.BeginUpdate();  // begin update: nothing is drawn until the end
  try {
    view_.ClearRows();  // clear, then the rows
    const connections::TRefreshEnvironment env{
        FLocalIpAddresses,
        FLocalComputerName,
        [this] { return view_.CheckBoxRemoteChecked(); },
        [this](const std::string& ip) { return GetIPtoAdder(ip); },
        [this] {
          view_.ProcessMessages();
          if (FClosed) throw TRefreshAbandoned{};
        },
        view_.WantByteCounts(),
    };
    try {
      counts_ = connections::RefreshConnectionRows(
          env, FExtendedTcpTable,
          [this](connections::TConnectionRow&& row) { view_.AddRow(std::move(row)); });
    } catch (const TRefreshAbandoned&) {
      view_.EndUpdate();  // end update; the window is closing: nothing more to show
      return;
    }
  } catch (...) {
    view_.EndUpdate();  // end update, on the failure path
    throw;
  }
  std::string hint;
  if (counts_.Added == 0) {
    if (view_.CheckBoxRemoteChecked()) {
      hint = (counts_.HiddenLocal > 0
                  ? std::to_string(counts_.HiddenLocal) + " 个连接到本机的连接已隐藏。"
                  : std::string("没有远程连接；连接到本机的连接已隐藏。")) +
             "\n取消勾选“只显示远程连接”即可显示它们。";
    } else {
      hint = "没有 TCP 连接。";
    }
  }
  view_.SetEmptyListHint(hint);
  view_.EndUpdate();  // end update: the list is drawn once
  refreshed_ = true;
  lastRefreshTime_ = services_.ClockText ? services_.ClockText() : std::string();
  ShowListState();
}

std::string TFrmMain::GetIPtoAdder(const std::string& IpName) const {
  return database_.GetIPtoAdder(IpName);
}

void TFrmMain::ButtonReloadClick() {
  RefreshConnectionList();
}

void TFrmMain::CheckBox1Click() {
  view_.SetTimer1Enabled(view_.CheckBox1Checked());
}

// Performing the click of ButtonReload runs its handler, exactly as a press of the button does.
void TFrmMain::Timer1Timer() {
  ButtonReloadClick();
}

void TFrmMain::N2Click() {
  ButtonReloadClick();
}

void TFrmMain::N3Click() {
  for (std::size_t i = view_.RowCount(); i-- > 0;) {
    if (!view_.RowSelected(i)) continue;
    const std::string path = process::NameFromCell(view_.Row(i).SubItems[10], services_.NameRules);
    // A row without a path has nothing to show (the command is disabled for it).
    if (!path.empty()) view_.RevealFile(path);
  }
}

bool TFrmMain::EndProcessesOfRow(const connections::TConnectionRow& row) {
  const std::string name = process::NameFromCell(row.SubItems[0], services_.NameRules);
  const std::vector<platform::ProcessRecord> processes = services_.FindProcesses(name);
  if (processes.empty()) {
    commandNote_ = "没有名为“" + name + "”的进程在运行";
    ShowListState();
    return false;
  }
  // The question names exactly the processes that will be asked to end: one that starts after
  // it is not among them.
  if (!view_.Confirm(EndQuestion(name, processes))) return false;
  commandNote_ = EndOutcomeNote(name, services_.EndProcesses(processes));
  ShowListState();
  return true;
}

void TFrmMain::N1Click() {
  try {
    // The selected rows are taken before anything ends: a refresh keeps the selection of rows
    // that are still there, and a row whose processes could not be ended must not be asked
    // about twice.
    std::vector<connections::TConnectionRow> selected;
    for (std::size_t i = view_.RowCount(); i-- > 0;) {
      if (view_.RowSelected(i)) selected.push_back(view_.Row(i));
    }
    bool ended = false;
    for (const connections::TConnectionRow& row : selected) ended = EndProcessesOfRow(row) || ended;
    if (ended) ButtonReloadClick();
  } catch (...) {
    // The command swallows every failure, the refresh's included; what was done stays done.
  }
}

void TFrmMain::Button2Click() {
  view_.OpenUrl(UpdateUrlPrefix + SoftwareId + view_.EditSoftVerText());
}

void TFrmMain::Button1Click() {
  view_.Close();
}

void TFrmMain::ListViewIPaddressClick() {}

}  // namespace quorvex::app
