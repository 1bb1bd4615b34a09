// FrmMain as a native Win32 window: the controls of the main window with their captions and
// initial states, implementing IFrmMainView and forwarding every event to TFrmMain's handlers.
// The list is a report-mode list view in virtual mode: it asks for the text of the cells it
// draws, so the rows stay in TShownRows and a refresh of any size hands the control only a
// count. Text is UTF-16 inside the window; the core's UTF-8 is converted here, at the edge.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/frm_main_view.h"
#include "app/shown_rows.h"
#include "app/win32/gdi_font.h"

namespace quorvex::net {
class TReverseLookup;
}

namespace quorvex::app {

class TFrmMain;

namespace win32 {

// The window class of FrmMain; a second start finds the running window by it.
inline constexpr wchar_t kFrmMainClassName[] = L"QuorvexFrmMain";

class TFrmMainWindow : public IFrmMainView {
 public:
  // Creates the window and its controls, hidden, laid out for the screen it will appear on.
  explicit TFrmMainWindow(HINSTANCE instance);
  ~TFrmMainWindow() override;
  TFrmMainWindow(const TFrmMainWindow&) = delete;
  TFrmMainWindow& operator=(const TFrmMainWindow&) = delete;

  // Binds the controls' events to the handlers of `form`, which must outlive the window's use.
  void Bind(TFrmMain& form);
  // Runs the message loop until the window is closed.
  void RunMessageLoop();
  HWND Handle() const noexcept { return window_; }
  const TShownRows& Shown() const noexcept { return shown_; }

  void SetCaption(const std::string& text) override;
  std::string EditSoftVerText() const override;
  void SetStatusPanelText(int panel, const std::string& text) override;
  void SetEmptyListHint(const std::string& text) override;
  bool CheckBoxRemoteChecked() const override;
  bool CheckBox1Checked() const override;
  void SetTimer1Enabled(bool enabled) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ClearRows() override;
  void AddRow(connections::TConnectionRow&& row) override;
  std::size_t RowCount() const override;
  const connections::TConnectionRow& Row(std::size_t index) const override;
  bool RowSelected(std::size_t index) const override;
  void ProcessMessages() override;
  void ShowError(const std::string& message) override;
  bool Confirm(const std::string& question) override;
  void PostToWindowThread(std::function<void()> task) override;
  void OpenUrl(const std::string& url) override;
  void RevealFile(const std::string& path) override;
  void Close() override;
  // Centres the window in the work area of its screen and shows it.
  void ShowForm() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);
  LRESULT OnNotify(NMHDR* header);
  LRESULT OnListCustomDraw(NMLVCUSTOMDRAW* draw);
  void OnGetDisplayInfo(NMLVDISPINFOW* info);
  // Keyboard handling of the window's controls (Tab, the accelerators); true when done.
  bool PreTranslate(MSG& message);
  void Perform(void (TFrmMain::*handler)());

  void CreateControls();
  void ApplyFonts();
  void Layout();
  void LayoutStatusBar();
  void PaintEmptyHint(HWND list);
  void DrawStatusPart(const DRAWITEMSTRUCT& item);
  void UpdateMarkColours();
  void UpdateFindStatus();
  void ShowListMenu(POINT screen);
  void SortByColumn(int column);
  void ShowSortArrows();
  void CopySelectedRows();
  void CopyMenuCell();
  void ExportList();
  void SetResolveHostNames(bool on);
  void ShowNotice(const std::wstring& text);

  // The shown rows selected, in their order.
  std::vector<std::size_t> SelectedShownRows() const;
  // A selected row that is still listed (not a gone one), and one of them with a path.
  bool CanEndSelected() const;
  bool CanRevealSelected() const;
  // Runs `change` on the shown rows, then relists them, keeping the selection, the focused row
  // and the scroll position on the same connections where they are still shown.
  void KeepPlaceAround(const std::function<void()>& change);
  // Fits the automatic columns to the widest text among their cells, never narrower than their
  // captions; columns the user has resized keep the user's width.
  void FitAutoColumns();
  int TextWidth(const std::string& utf8);
  int CaptionWidth(std::size_t column) const;
  void SetColumnWidth(std::size_t column, int width);
  const std::vector<connections::TConnectionRow>& CurrentRows() const;
  int S(int value) const { return MulDiv(value, dpi_, 96); }

  HINSTANCE instance_;
  TFrmMain* form_ = nullptr;
  HWND window_ = nullptr;
  HWND list_ = nullptr;
  HWND buttonReload_ = nullptr;
  HWND checkBoxRemote_ = nullptr;
  HWND editSoftVer_ = nullptr;
  HWND button2_ = nullptr;
  HWND button1_ = nullptr;
  HWND checkBox1_ = nullptr;
  HWND editFind_ = nullptr;
  HWND statusBar1_ = nullptr;
  HWND tips_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HICON iconLarge_ = nullptr;
  HICON iconSmall_ = nullptr;
  int dpi_ = 96;
  TGdiFont font_;
  TGdiFont statusFont_;

  TShownRows shown_;
  std::array<std::wstring, 3> statusTexts_;  // panels 0 and 1, and the find count
  std::wstring emptyHint_;
  std::wstring cellText_;  // the text the list view is drawing, alive until its next request
  std::array<COLORREF, 3> markColours_{};  // appeared, state changed, gone

  // The rows of a running refresh; they replace the shown rows at its end. Until the first
  // change of an update the staged rows are the shown ones, not yet copied.
  std::vector<connections::TConnectionRow> staged_;
  bool stagedFromShown_ = false;
  bool updating_ = false;

  std::array<int, 13> setWidths_{};  // the widths this window gave the columns
  std::array<bool, 13> userSized_{};
  std::unordered_map<std::string, int> textWidths_;  // per text, in the list's font
  int sortColumn_ = -1;                              // -1: the table's own order
  bool sortDescending_ = false;
  int menuRow_ = -1;  // the cell under the list's menu
  int menuColumn_ = -1;
  // CheckBoxRemote's state, kept with each click: a refresh reads it for every row, and asking
  // the control each time costs a window message per row.
  bool remoteChecked_ = true;
  bool timer1Running_ = false;
  bool closed_ = false;
  bool resolveHostNames_ = false;
  std::unique_ptr<net::TReverseLookup> reverseLookup_;

  int mapHeight_ = 36;  // PanelMap's height at 96 dpi; the splitter changes it
  bool splitting_ = false;
  int splitGrab_ = 0;

  std::chrono::steady_clock::time_point lastEventPass_{};

  std::mutex tasksMutex_;
  std::deque<std::function<void()>> tasks_;
  bool acceptTasks_ = true;  // under tasksMutex_
};

}  // namespace win32
}  // namespace quorvex::app
