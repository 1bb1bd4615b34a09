// TFrmMain: creation steps, refresh and command handlers of the main window.
#include "app/frm_main.h"

#include <exception>
#include <utility>

#include "geo/location_db.h"
#include "net/local_addresses.h"
#include "net/net_helper_funcs.h"
#include "process/kill_process.h"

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

namespace {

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
    : view_(view), database_(database), services_(std::move(services)) {}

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
  // a
  SoftwareId = "Quorvex";
  SoftwareTitle = "Zentarok";
  view_.SetCaption(SoftwareTitle + view_.EditSoftVerText());
  // b
  FLocalIpAddresses.clear();
  services_.AddLocalIpAddresses(FLocalIpAddresses);
  // c
  FLocalComputerName = services_.GetLocalComputerName();
  // d
  services_.BindGetExtendedTcpTable();
  // e
  database_.Open(services_.DatabasePath());
  // f
  if (database_.QQWryLoaded()) view_.SetStatusPanelText(1, database_.Summary());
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

void TFrmMain::RunRefresh() {
  view_.ProcessMessages();  // 1
  if (FClosed) return;
  view_.BeginUpdate();  // 2
  try {
    view_.ClearRows();  // 3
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
      connections::RefreshConnectionRows(  // 4 to 11
          env, FExtendedTcpTable, FExternalIpAddress,
          [this](connections::TConnectionRow&& row) { view_.AddRow(std::move(row)); });
    } catch (const TRefreshAbandoned&) {
    }
  } catch (...) {
    view_.EndUpdate();  // 12, on the failure path
    throw;
  }
  view_.EndUpdate();  // 12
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
    if (view_.RowSelected(i)) view_.RevealFile(TrimControls(view_.Row(i).SubItems[10]));
  }
}

void TFrmMain::N1Click() {
  try {
    for (std::size_t i = view_.RowCount(); i-- > 0;) {
      // After a rebuild the walk goes on over the new list; an index past its end ends the walk.
      if (i >= view_.RowCount()) break;
      if (!view_.RowSelected(i)) continue;
      const std::string name = TrimControls(view_.Row(i).SubItems[0]);
      if (process::ProcessExistsByName(name)) {
        process::KillProcessByName(name);
        ButtonReloadClick();
      }
    }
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
