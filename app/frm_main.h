// TFrmMain, the main window's logic: its fields, the creation, show and destroy steps, the
// refresh of the connection list and the command handlers. It holds no widget; it drives them
// through IFrmMainView.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/frm_main_view.h"
#include "connections/ip_helper_api.h"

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

class TFrmMain {
 public:
  // The host facilities the creation steps use; tests replace them.
  struct TServices {
    std::function<void(std::vector<std::string>&)> AddLocalIpAddresses;
    std::function<std::string()> GetLocalComputerName;
    std::function<void()> BindGetExtendedTcpTable;
    std::function<std::string()> DatabasePath;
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

  std::vector<std::string> FLocalIpAddresses;
  std::string FLocalComputerName;
  std::optional<connections::TcpTableBuffer> FExtendedTcpTable;
  std::string FExternalIpAddress;

 private:
  void RunRefresh();

  IFrmMainView& view_;
  geo::TLocationDatabase& database_;
  TServices services_;
  bool FRefreshing = false;
  bool FRefreshPending = false;
  bool FClosed = false;
};

}  // namespace quorvex::app
