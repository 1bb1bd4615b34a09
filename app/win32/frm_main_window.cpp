// The main window's controls on Win32 and their events (the list's own work is in
// frm_main_list.cpp). Geometry is laid out for 96 dpi and scaled to the
// window's screen; a change of screen resolution lays it out anew.
#include "app/win32/frm_main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "app/frm_main.h"
#include "app/list_columns.h"
#include "app/win32/dpi.h"
#include "app/win32/frm_main_ids.h"
#include "app/win32/resource_ids.h"
#include "app/win32/shell_launch.h"
#include "app/win32/user_settings.h"
#include "net/reverse_lookup.h"
#include "platform/text_collation.h"
#include "platform/windows/wide_text.h"

namespace quorvex::app::win32 {

namespace {

using connections::TConnectionRow;
using connections::TRowMark;
using platform::NarrowToUtf8;
using platform::WidenUtf8;

// Panel1 as laid out: the client width of PanelMap, and its controls' rectangles.
constexpr int kPanelDesignWidth = 830;
// Design rectangles at 96 dpi, relative to Panel1's top left corner; Layout scales them with S.
constexpr RECT kButtonReloadRect{0, 1, 145, 22};
constexpr RECT kCheckBoxRemoteRect{151, 1, 297, 23};
constexpr RECT kEditSoftVerRect{448, 1, 569, 22};
constexpr RECT kButton2Rect{653, 1, 728, 26};
constexpr RECT kButton1Rect{743, 1, 818, 26};
constexpr RECT kCheckBox1Rect{272, 3, 369, 20};
constexpr RECT kEditFindRect{376, 1, 645, 23};
constexpr int kEditFindMinWidth = 80;
constexpr int kBorder = 5;  // PanelMain's and PanelMap's inner borders
constexpr int kSplitterHeight = 7;
constexpr int kMinListHeight = 40;
constexpr int kStatusPanel0Width = 450;
constexpr int kFindStatusWidth = 120;

// WS_CLIPCHILDREN keeps the window's own painting off its child controls.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// WS_EX_CONTROLPARENT lets IsDialogMessageW move the focus into the child controls with Tab.
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One character more than the length for the terminating null; the text is then cut to the
  // characters actually copied.
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

// `tint` laid over `base`: a mark that follows the system's window colour.
COLORREF Mixed(COLORREF base, COLORREF tint, double amount) {
  const auto mix = [amount](int a, int b) {
    // Each channel is blended linearly and rounded: a base of 255, a tint of 0 and an amount of
    // 0.35 give 166.
    return static_cast<BYTE>(a * (1 - amount) + b * amount + 0.5);
  };
  return RGB(mix(GetRValue(base), GetRValue(tint)), mix(GetGValue(base), GetGValue(tint)),
             mix(GetBValue(base), GetBValue(tint)));
}

}  // namespace

TFrmMainWindow::TFrmMainWindow(HINSTANCE instance)
    : instance_(instance), shown_([] {
        const auto collation = std::make_shared<platform::TextCollation>();
        return connections::TCollationKey(
            [collation](std::string_view text) { return collation->SortKey(text); });
      }()) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TFrmMainWindow::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFrmMainClassName;
  windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kIconId));
  windowClass.hIconSm = nullptr;
  RegisterClassExW(&windowClass);

  // The design-time title; the creation steps replace it.
  window_ =
      CreateWindowExW(kWindowExStyle, kFrmMainClassName, L"Vellitra", kWindowStyle, CW_USEDEFAULT,
                      CW_USEDEFAULT, 850, 497, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("the main window could not be created");
  // The resolution has to be known before the controls, fonts and layout, which all scale through
  // S.
  dpi_ = WindowDpi(window_);
  CreateControls();
  ApplyFonts();
  UpdateMarkColours();

  // The client area is 850 x 497 at 96 dpi, scaled to the screen.
  const RECT client{0, 0, S(850), S(497)};
  const RECT outer = WindowRectForClient(client, kWindowStyle, kWindowExStyle, dpi_);
  // Resized so that the client area, not the frame, has the design size.
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();

  ACCEL keys[] = {
      {FVIRTKEY, VK_F5, kIdKeyRefresh},
      {FVIRTKEY | FCONTROL, 'F', kIdKeyFind},
  };
  // F5 and Ctrl+F become WM_COMMAND with these ids through PreTranslate.
  accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

TFrmMainWindow::~TFrmMainWindow() {
  {
    // Under the mutex, so a thread posting at this moment is either queued before the clear or
    // turned away.
    const std::lock_guard lock(tasksMutex_);
    acceptTasks_ = false;
    tasks_.clear();
  }
  reverseLookup_.reset();
  // DestroyWindow delivers WM_DESTROY and WM_NCDESTROY, which remove the list's subclass and
  // unbind this object.
  if (window_ != nullptr) DestroyWindow(window_);
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  if (iconLarge_ != nullptr) DestroyIcon(iconLarge_);
  if (iconSmall_ != nullptr) DestroyIcon(iconSmall_);
}

void TFrmMainWindow::CreateControls() {
  const auto child = [this](const wchar_t* windowClass, const wchar_t* text, DWORD style, int id,
                            DWORD exStyle = 0) {
    // Every control is created at a placeholder size; Layout places them all.
    return CreateWindowExW(exStyle, windowClass, text, WS_CHILD | style, 0, 0, 10, 10, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  };
  // Created in tab order: the list, then Panel1's controls.
  list_ = child(WC_LISTVIEWW, L"",
                WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, kIdList,
                WS_EX_CLIENTEDGE);
  ListView_SetExtendedListViewStyle(list_,
                                    LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    std::wstring caption = WidenUtf8(ListColumns[c].Caption);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = caption.data();
    // A placeholder width; ApplyFonts sets the real one.
    column.cx = 50;
    column.iSubItem = static_cast<int>(c);
    SendMessageW(list_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
  }
  SetWindowSubclass(list_, &TFrmMainWindow::ListProc, kListSubclass,
                    reinterpret_cast<DWORD_PTR>(this));

  buttonReload_ =
      child(WC_BUTTONW, L"刷新", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kIdButtonReload);
  checkBoxRemote_ = child(WC_BUTTONW, L"只显示远程连接", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                          kIdCheckBoxRemote);
  SendMessageW(checkBoxRemote_, BM_SETCHECK, BST_CHECKED, 0);
  // The check box's state is kept here, so CheckBoxRemoteChecked needs no message.
  remoteChecked_ = true;
  // Edit_SoftVer is never shown: it holds the program's version.
  editSoftVer_ = child(WC_EDITW, WidenUtf8(QUORVEX_VERSION_TEXT).c_str(), ES_AUTOHSCROLL,
                       kIdEditSoftVer, WS_EX_CLIENTEDGE);
  button2_ = child(WC_BUTTONW, L"软件更新", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kIdButton2);
  button1_ = child(WC_BUTTONW, L"退出", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kIdButton1);
  checkBox1_ =
      child(WC_BUTTONW, L"5秒自动刷新", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, kIdCheckBox1);
  editFind_ =
      child(WC_EDITW, L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, kIdEditFind, WS_EX_CLIENTEDGE);
  // TRUE keeps the cue shown while the empty field has the focus.
  SendMessageW(editFind_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"查找 (Ctrl+F)"));

  statusBar1_ = child(STATUSCLASSNAMEW, L"", WS_VISIBLE | SBARS_SIZEGRIP, kIdStatusBar1);

  tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                          nullptr, instance_, nullptr);
  SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 600);
  const std::pair<HWND, const wchar_t*> tips[] = {
      {buttonReload_, L"重新读取连接列表 (F5)"},
      {checkBoxRemote_, L"勾选时隐藏连接到本机的连接（127.0.0.0/8 及本机地址）"},
      {checkBox1_, L"勾选时每 5 秒刷新一次列表"},
      {button2_, L"在浏览器中打开软件更新页面"},
      {button1_, L"关闭窗口并退出程序"},
  };
  for (const auto& [control, text] : tips) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The status panels' whole texts, over the panels' rectangles (ids 0 to 2).
  for (UINT_PTR part = 0; part < statusTexts_.size(); ++part) {
    // A tool per status part, for now without a rectangle; LayoutStatusBar gives each its
    // rectangle and text.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = statusBar1_;
    tool.uId = part;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void TFrmMainWindow::ApplyFonts() {
  // Tahoma, height -11 at 96 dpi, the default character set; the status bar keeps the system's
  // status-bar font.
  font_ = TGdiFont(CreateFontW(-S(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
  NONCLIENTMETRICSW metrics = NonClientMetrics(dpi_);
  statusFont_ = TGdiFont(CreateFontIndirectW(&metrics.lfStatusFont));
  for (HWND control : {list_, buttonReload_, checkBoxRemote_, editSoftVer_, button2_, button1_,
                       checkBox1_, editFind_}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  }
  SendMessageW(statusBar1_, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_.Get()), TRUE);
  // The cached widths were measured in the old font.
  textWidths_.clear();
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    if (ListColumns[c].Width != kAutoWidth) {
      // A fixed column gets its design width scaled, never narrower than its caption. An automatic
      // column starts at its caption width, unless the user has sized it, and FitAutoColumns then
      // widens it to its contents.
      SetColumnWidth(c, std::max(S(ListColumns[c].Width), CaptionWidth(c)));
    } else if (!userSized_[c]) {
      SetColumnWidth(c, CaptionWidth(c));
    }
  }
  FitAutoColumns();

  // The system's icon sizes scaled to the window: 32 at 144 dpi becomes 48.
  const int large = GetSystemMetrics(SM_CXICON) * dpi_ / 96;
  const int small = GetSystemMetrics(SM_CXSMICON) * dpi_ / 96;
  HICON oldLarge = std::exchange(
      iconLarge_, static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                large, large, LR_DEFAULTCOLOR)));
  HICON oldSmall = std::exchange(
      iconSmall_, static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                small, small, LR_DEFAULTCOLOR)));
  // The new icons are in place before the old ones are destroyed, so the window never holds a
  // freed icon.
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(iconLarge_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(iconSmall_));
  if (oldLarge != nullptr) DestroyIcon(oldLarge);
  if (oldSmall != nullptr) DestroyIcon(oldSmall);
}

void TFrmMainWindow::Layout() {
  if (window_ == nullptr) return;
  RECT client;
  GetClientRect(window_, &client);
  // WM_SIZE makes the status bar fit itself to the window first, so its height can be read.
  SendMessageW(statusBar1_, WM_SIZE, 0, 0);
  RECT status;
  GetWindowRect(statusBar1_, &status);
  const int statusHeight = status.bottom - status.top;

  // PanelMain: the client area above the status bar, inside its border.
  const int left = S(kBorder);
  const int top = S(kBorder);
  const int right = client.right - S(kBorder);
  // max keeps bottom from rising above top in a very small window.
  const int bottom = std::max(top, static_cast<int>(client.bottom) - statusHeight - S(kBorder));
  // PanelMap at the bottom, the splitter above it, the list above that.
  const int mapHeight = std::min(
      S(mapHeight_), std::max(S(36), bottom - top - S(kSplitterHeight) - S(kMinListHeight)));
  const int mapTop = bottom - mapHeight;
  const int listBottom = std::max(top, mapTop - S(kSplitterHeight));

  // The moves are deferred and carried out together; when a step fails, positions becomes null and
  // the remaining placements are skipped.
  HDWP positions = BeginDeferWindowPos(10);
  const auto place = [&positions](HWND control, int x, int y, int width, int height) {
    if (positions != nullptr) {
      positions = DeferWindowPos(positions, control, nullptr, x, y, std::max(width, 0),
                                 std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  };
  place(list_, left, top, right - left, listBottom - top);
  // Panel1: inside PanelMap's border; controls anchored to the right keep their distance to it.
  const int x0 = left + S(kBorder);
  const int y0 = mapTop + S(kBorder);
  const int panelWidth = right - S(kBorder) - x0;
  const auto at = [&](HWND control, const RECT& design) {
    place(control, x0 + S(design.left), y0 + S(design.top), S(design.right - design.left),
          S(design.bottom - design.top));
  };
  const auto anchoredRight = [&](HWND control, const RECT& design) {
    // The distance from the control's left edge to the panel's right edge is kept: Button2 at 653
    // keeps 177, so in a panel 1000 wide at 96 dpi it sits at 823.
    const int fromRight = S(kPanelDesignWidth - design.left);
    place(control, x0 + panelWidth - fromRight, y0 + S(design.top), S(design.right - design.left),
          S(design.bottom - design.top));
  };
  at(buttonReload_, kButtonReloadRect);
  at(checkBoxRemote_, kCheckBoxRemoteRect);
  at(editSoftVer_, kEditSoftVerRect);
  anchoredRight(button2_, kButton2Rect);
  anchoredRight(button1_, kButton1Rect);
  at(checkBox1_, kCheckBox1Rect);
  // The find field keeps its left edge and its right edge's distance to the panel's right edge.
  const int findRightGap = S(kPanelDesignWidth - kEditFindRect.right);
  // At 96 dpi a panel 830 wide gives 830 - 185 - 376 = 269, the design width, and never less than
  // 80.
  const int findWidth =
      std::max(S(kEditFindMinWidth), panelWidth - findRightGap - S(kEditFindRect.left));
  place(editFind_, x0 + S(kEditFindRect.left), y0 + S(kEditFindRect.top), findWidth,
        S(kEditFindRect.bottom - kEditFindRect.top));
  if (positions != nullptr) EndDeferWindowPos(positions);
  LayoutStatusBar();
  // An empty list is repainted, so its centred hint follows the new size.
  if (ListView_GetItemCount(list_) == 0) InvalidateRect(list_, nullptr, TRUE);
}

void TFrmMainWindow::LayoutStatusBar() {
  RECT client;
  GetClientRect(window_, &client);
  // The third panel exists only while the find count text is set.
  const bool finding = !statusTexts_[2].empty();
  // Panel 0 is 450 wide; panel 1 runs to the right edge, or to the find count when there is one.
  int edges[3] = {S(kStatusPanel0Width), -1, -1};
  int parts = 2;
  if (finding) {
    // A client 900 wide at 96 dpi puts the panels' right edges at 450, 780 and the window's edge
    // (-1).
    edges[1] = std::max(edges[0], static_cast<int>(client.right) - S(kFindStatusWidth));
    parts = 3;
  }
  SendMessageW(statusBar1_, SB_SETPARTS, parts, reinterpret_cast<LPARAM>(edges));
  for (int part = 0; part < 3; ++part) {
    if (part < parts) {
      // Drawn by the window, so a text too long for its panel ends in "…".
      SendMessageW(statusBar1_, SB_SETTEXTW, static_cast<WPARAM>(part) | SBT_OWNERDRAW, part);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = statusBar1_;
    tool.uId = static_cast<UINT_PTR>(part);
    // A part beyond the count keeps an empty rectangle, so its tip has no area to show over.
    if (part < parts)
      SendMessageW(statusBar1_, SB_GETRECT, part, reinterpret_cast<LPARAM>(&tool.rect));
    SendMessageW(tips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    // The tip carries the whole text, which its panel may cut short with "…".
    tool.lpszText = statusTexts_[static_cast<std::size_t>(part)].data();
    tool.hinst = nullptr;
    SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  InvalidateRect(statusBar1_, nullptr, TRUE);
}

void TFrmMainWindow::DrawStatusPart(const DRAWITEMSTRUCT& item) {
  const std::size_t part = static_cast<std::size_t>(item.itemData);
  if (part >= statusTexts_.size()) return;
  RECT rect = item.rcItem;
  rect.left += S(2);
  rect.right -= S(2);
  HGDIOBJ old = SelectObject(item.hDC, statusFont_.Get());
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(item.hDC, statusTexts_[part].c_str(), static_cast<int>(statusTexts_[part].size()),
            &rect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(item.hDC, old);
}

void TFrmMainWindow::Bind(TFrmMain& form) {
  form_ = &form;
}

void TFrmMainWindow::Perform(void (TFrmMain::*handler)()) {
  // Before Bind, events go nowhere.
  if (form_ != nullptr) form_->Perform(handler);
}

bool TFrmMainWindow::PreTranslate(MSG& message) {
  if (window_ == nullptr) return false;
  // Accelerators come first, so F5 and Ctrl+F work while the find field has the focus.
  if (accelerators_ != nullptr && TranslateAcceleratorW(window_, accelerators_, &message)) {
    return true;
  }
  // Tab and the arrow keys between the controls; Enter and Esc arrive as IDOK and IDCANCEL.
  return IsDialogMessageW(window_, &message) != FALSE;
}

void TFrmMainWindow::RunMessageLoop() {
  MSG message;
  // GetMessageW gives 0 on WM_QUIT and -1 on error; either ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TFrmMainWindow::ProcessMessages() {
  // A refresh hands the events on once for every row of the table: at thousands of rows, one
  // pass every few milliseconds answers the user as soon and spares thousands of polls.
  constexpr auto kEventPass = std::chrono::milliseconds(8);
  const auto now = std::chrono::steady_clock::now();
  // Called often during a refresh; returns at once when the last pass ended less than 8 ms ago.
  if (now - lastEventPass_ < kEventPass) return;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The loop that waits for it is the program's own, further out.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Taken after the pass, so the pass's own length does not count toward the next one.
  lastEventPass_ = std::chrono::steady_clock::now();
}

LRESULT CALLBACK TFrmMainWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  TFrmMainWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    // WM_NCCREATE is the first message carrying the creation parameter; the pointer stored in
    // GWLP_USERDATA routes every later message. Messages before it go to DefWindowProcW.
    self = static_cast<TFrmMainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  } else {
    self = reinterpret_cast<TFrmMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT TFrmMainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      // Nothing overlaps down to this size: the right-anchored buttons stop short of
      // "5秒自动刷新", the find field keeps its minimum width and its gap before them, and the
      // status bar keeps room for the summary after its first panel.
      const int panelWidth =
          std::max(static_cast<int>(kCheckBox1Rect.right) + 8 +
                       (kPanelDesignWidth - static_cast<int>(kButton2Rect.left)),
                   static_cast<int>(kEditFindRect.left) + kEditFindMinWidth +
                       (kPanelDesignWidth - static_cast<int>(kEditFindRect.right)));
      // At 96 dpi: panelWidth = max(369 + 8 + 177, 376 + 80 + 185) = 641, and width = max(641 +
      // 20, 600) = 661, with a client height of 300.
      const int width = std::max(panelWidth + 4 * kBorder, kStatusPanel0Width + 150);
      const RECT client{0, 0, S(width), S(300)};
      const RECT outer = WindowRectForClient(client, kWindowStyle, kWindowExStyle, dpi_);
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
      return 0;
    }
    case WM_DPICHANGED: {
      // Both halves of wParam carry the new resolution. The fonts are renewed before the window
      // moves to the size the system suggests.
      dpi_ = HIWORD(wParam);
      ApplyFonts();
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // Layout runs again, since SetWindowPos sends no WM_SIZE when the size stays the same.
      Layout();
      return 0;
    }
    case WM_SETCURSOR: {
      POINT point;
      GetCursorPos(&point);
      ScreenToClient(window_, &point);
      RECT list, panel;
      GetWindowRect(list_, &list);
      GetWindowRect(buttonReload_, &panel);
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&list), 2);
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&panel), 2);
      // The splitter band is the gap between the list's bottom and Panel1's border; only there,
      // and only over the window itself, does the cursor become the vertical sizing one.
      if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == window_ &&
          point.y >= list.bottom && point.y < panel.top - S(kBorder)) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      // SplitterMain: the band between the list and PanelMap.
      RECT list;
      GetWindowRect(list_, &list);
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&list), 2);
      // The cast to short keeps a coordinate above the window negative instead of large.
      const int y = static_cast<short>(HIWORD(lParam));
      if (y >= list.bottom && y < list.bottom + S(kSplitterHeight)) {
        splitting_ = true;
        // Where in the band the press fell, so that the band does not jump under the pointer.
        splitGrab_ = y - list.bottom;
        SetCapture(window_);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (splitting_) {
        RECT client, status;
        GetClientRect(window_, &client);
        GetWindowRect(statusBar1_, &status);
        const int bottom =
            static_cast<int>(client.bottom) - (status.bottom - status.top) - S(kBorder);
        const int listBottom = static_cast<short>(HIWORD(lParam)) - splitGrab_;
        const int height = bottom - listBottom - S(kSplitterHeight);
        // Kept in 96-dpi units: 90 pixels at 144 dpi are stored as 60, and never less than 36.
        // Layout may still shorten it to keep the list's minimum.
        mapHeight_ = std::max(36, MulDiv(height, 96, dpi_));
        Layout();
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (splitting_) {
        splitting_ = false;
        // When the capture is lost to another window it is already gone, so ReleaseCapture is only
        // called on button-up.
        if (message == WM_LBUTTONUP) ReleaseCapture();
      }
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->hwndItem == statusBar1_) {
        DrawStatusPart(*item);
        return TRUE;
      }
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == list_) {
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (point.x == -1 && point.y == -1) {
          // From the keyboard: at the focused row, or the list's corner.
          const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
          RECT row{};
          // With no focused row, row stays all zero and the menu opens near the list's top left
          // corner.
          if (focused >= 0) ListView_GetItemRect(list_, focused, &row, LVIR_LABEL);
          point = {row.left + S(8), row.bottom};
          ClientToScreen(list_, &point);
        }
        ShowListMenu(point);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kTimer1) {
        Perform(&TFrmMain::Timer1Timer);
      } else if (wParam == kHostNamePoll) {
        if (!reverseLookup_) {
          KillTimer(window_, kHostNamePoll);
          return 0;
        }
        // Read before the names are filled: when nothing was pending, this refresh already has
        // every name and the poll ends.
        const bool pending = reverseLookup_->Pending() != 0;
        bool moved = false;
        // Inside KeepPlaceAround, because new names can move rows when a find text is in force or
        // the list is sorted by the names.
        KeepPlaceAround([this, &moved] { moved = shown_.RefreshHostNames(); });
        (void)moved;
        if (!pending) KillTimer(window_, kHostNamePoll);
      }
      return 0;
    case kTasksMessage: {
      std::deque<std::function<void()>> tasks;
      {
        const std::lock_guard lock(tasksMutex_);
        // The queue is taken whole under the lock, and the tasks run without it, so a task may
        // post again; a task posted then finds the queue empty and posts a fresh message.
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) {
        try {
          task();
        } catch (...) {
          // A task's failure has nowhere to go but away; the window goes on.
        }
      }
      return 0;
    }
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      UpdateMarkColours();
      // The list gets the message too, then the window's default handling follows.
      SendMessageW(list_, message, wParam, lParam);
      break;
    case WM_CLOSE:
      // The close box, Alt+F4 and the system menu close the window like the exit button.
      Close();
      return 0;
    case WM_DESTROY: {
      const std::lock_guard lock(tasksMutex_);
      // From here on PostToWindowThread queues nothing.
      acceptTasks_ = false;
      return 0;
    }
    case WM_NCDESTROY:
      // The subclass is removed and the pointer cleared, so no later message reaches this object
      // through the window.
      RemoveWindowSubclass(list_, &TFrmMainWindow::ListProc, kListSubclass);
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void TFrmMainWindow::OnCommand(int id, int code) {
  switch (id) {
    case kIdButtonReload:
      if (code == BN_CLICKED) Perform(&TFrmMain::ButtonReloadClick);
      break;
    case kIdCheckBoxRemote:
      if (code == BN_CLICKED) {
        remoteChecked_ = SendMessageW(checkBoxRemote_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // The user changed which connections the list holds: the refresh this starts compares
        // nothing.
        shown_.ResetBaseline();
        // The check box's change relists through the form's reload handler.
        Perform(&TFrmMain::ButtonReloadClick);
      }
      break;
    case kIdCheckBox1:
      if (code == BN_CLICKED) Perform(&TFrmMain::CheckBox1Click);
      break;
    case kIdButton2:
      if (code == BN_CLICKED) Perform(&TFrmMain::Button2Click);
      break;
    case kIdButton1:
      if (code == BN_CLICKED) Perform(&TFrmMain::Button1Click);
      break;
    case kIdEditFind:
      if (code == EN_CHANGE) {
        const std::string text = NarrowToUtf8(WindowText(editFind_));
        // The new find text relists through KeepPlaceAround, and UpdateFindStatus runs after it,
        // so its counts are those of the new filter.
        KeepPlaceAround([this, &text] { shown_.SetFindText(text); });
        UpdateFindStatus();
      }
      break;
    case kIdN2:
      Perform(&TFrmMain::N2Click);
      break;
    case kIdN3:
      // Checked again, since the rows may have changed between opening the menu and choosing.
      if (CanRevealSelected()) Perform(&TFrmMain::N3Click);
      break;
    case kIdN1:
      if (CanEndSelected()) Perform(&TFrmMain::N1Click);
      break;
    case kIdCopyRows:
      CopySelectedRows();
      break;
    case kIdCopyCell:
      CopyMenuCell();
      break;
    case kIdExportList:
      ExportList();
      break;
    case kIdMarkChanges:
      // Marking only changes how rows are drawn, so a repaint without erasing is enough.
      shown_.SetMarking(!shown_.Marking());
      InvalidateRect(list_, nullptr, FALSE);
      break;
    case kIdResolveHostNames:
      SetResolveHostNames(!resolveHostNames_);
      break;
    case kIdKeyRefresh:
      Perform(&TFrmMain::ButtonReloadClick);
      break;
    case kIdKeyFind:
      SetFocus(editFind_);
      SendMessageW(editFind_, EM_SETSEL, 0, -1);
      break;
    case IDOK:
      // Enter on the list shows the row's file, as a double-click does.
      if (GetFocus() == list_ && CanRevealSelected()) Perform(&TFrmMain::N3Click);
      break;
    case IDCANCEL:
      // Esc in the find field clears it.
      if (GetFocus() == editFind_) SetWindowTextW(editFind_, L"");
      break;
    default:
      break;
  }
}

LRESULT TFrmMainWindow::OnNotify(NMHDR* header) {
  if (header->hwndFrom != list_) return 0;
  switch (header->code) {
    case LVN_GETDISPINFOW:
      OnGetDisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(header));
      return 0;
    case NM_CUSTOMDRAW:
      return OnListCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    case LVN_COLUMNCLICK:
      SortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return 0;
    case NM_CLICK:
      Perform(&TFrmMain::ListViewIPaddressClick);
      return 0;
    case NM_DBLCLK:
    case NM_RETURN:
      if (CanRevealSelected()) Perform(&TFrmMain::N3Click);
      return 0;
    case LVN_KEYDOWN: {
      const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
      // The high bit is set while Ctrl is held down.
      const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
      if (key->wVKey == VK_DELETE && !control && CanEndSelected()) Perform(&TFrmMain::N1Click);
      if (key->wVKey == 'C' && control) CopySelectedRows();
      if (key->wVKey == 'A' && control)
        ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
      return 0;
    }
    default:
      return 0;
  }
}

void TFrmMainWindow::UpdateMarkColours() {
  const COLORREF base = GetSysColor(COLOR_WINDOW);
  // The mean of the three channels: a white window of 255 gives 0.35, a dark one of 30 gives 0.45.
  const int lightness = (GetRValue(base) + GetGValue(base) + GetBValue(base)) / 3;
  // Darker colour schemes need more of the hue to show it.
  const double amount = lightness < 128 ? 0.45 : 0.35;
  markColours_ = {Mixed(base, RGB(0, 200, 0), amount), Mixed(base, RGB(235, 200, 0), amount),
                  Mixed(base, RGB(230, 0, 0), amount)};
  if (list_ != nullptr) InvalidateRect(list_, nullptr, FALSE);
}

void TFrmMainWindow::UpdateFindStatus() {
  const bool finding = GetWindowTextLengthW(editFind_) > 0;
  // Shown rows over held rows; the held count includes gone connections still shown.
  statusTexts_[2] = finding ? L"匹配 " + std::to_wstring(shown_.ShownCount()) + L" / " +
                                  std::to_wstring(shown_.TotalCount())
                            : std::wstring();
  LayoutStatusBar();
}

void TFrmMainWindow::SetCaption(const std::string& text) {
  SetWindowTextW(window_, WidenUtf8(text).c_str());
}

std::string TFrmMainWindow::EditSoftVerText() const {
  return NarrowToUtf8(WindowText(editSoftVer_));
}

void TFrmMainWindow::SetStatusPanelText(int panel, const std::string& text) {
  // Only panels 0 and 1 can be set from here; panel 2 belongs to the find count.
  if (panel < 0 || panel > 1) return;
  statusTexts_[static_cast<std::size_t>(panel)] = WidenUtf8(text);
  LayoutStatusBar();
}

void TFrmMainWindow::SetEmptyListHint(const std::string& text) {
  emptyHint_ = WidenUtf8(text);
  InvalidateRect(list_, nullptr, TRUE);
}

bool TFrmMainWindow::CheckBoxRemoteChecked() const {
  return remoteChecked_;
}

bool TFrmMainWindow::CheckBox1Checked() const {
  return SendMessageW(checkBox1_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TFrmMainWindow::SetTimer1Enabled(bool enabled) {
  // Enabling a running timer leaves its interval running: the next tick stays where it was.
  if (enabled && !timer1Running_) timer1Running_ = SetTimer(window_, kTimer1, 5000, nullptr) != 0;
  if (!enabled && timer1Running_) {
    KillTimer(window_, kTimer1);
    timer1Running_ = false;
  }
}

void TFrmMainWindow::ShowError(const std::string& message) {
  MessageBoxW(window_, WidenUtf8(message).c_str(), WidenUtf8(ApplicationTitle).c_str(),
              MB_OK | MB_ICONERROR);
}

void TFrmMainWindow::ShowNotice(const std::wstring& text) {
  MessageBoxW(window_, text.c_str(), WidenUtf8(ApplicationTitle).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

bool TFrmMainWindow::Confirm(const std::string& question) {
  const std::wstring title = WidenUtf8(ApplicationTitle);
  const std::wstring text = WidenUtf8(question);
  // The safe answer is the default button, and Esc and the close box give it too.
  const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"结束进程"}, {IDNO, L"取消"}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = window_;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = text.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = IDNO;
  // pressed starts at IDNO.
  int pressed = IDNO;
  if (SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return pressed == IDYES;
  // Without the task dialog, the plain message box with the same default.
  return MessageBoxW(window_, text.c_str(), title.c_str(),
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void TFrmMainWindow::PostToWindowThread(std::function<void()> task) {
  const std::lock_guard lock(tasksMutex_);
  // Dropped once the window is gone.
  if (!acceptTasks_ || window_ == nullptr) return;
  // One message per batch: only the task that finds the queue empty posts, and the later ones are
  // run by that same message.
  const bool first = tasks_.empty();
  tasks_.push_back(std::move(task));
  if (first) PostMessageW(window_, kTasksMessage, 0, 0);
}

void TFrmMainWindow::OpenUrl(const std::string& url) {
  const std::wstring address = WidenUtf8(url);
  if (!OpenWebAddress(window_, address)) {
    ShowNotice(L"无法打开更新页面：没有找到可以打开网址的浏览器。\n\n" + address);
  }
}

void TFrmMainWindow::RevealFile(const std::string& path) {
  const std::wstring file = WidenUtf8(path);
  if (!ShowFileInFolder(file)) {
    ShowNotice(L"无法定位文件：文件不存在，或资源管理器无法打开它所在的文件夹。\n\n" + file);
  }
}

void TFrmMainWindow::Close() {
  if (closed_) return;
  // Close runs once, however many ways the window is asked to close.
  closed_ = true;
  // A refresh under way stops at its next event pass; the program's loop ends with the quit
  // message, and the window is destroyed after it.
  if (form_ != nullptr) form_->FormClosed();
  SetTimer1Enabled(false);
  ShowWindow(window_, SW_HIDE);
  // The quit message ends RunMessageLoop; a ProcessMessages pass that meets it posts it again for
  // that loop.
  PostQuitMessage(0);
}

void TFrmMainWindow::ShowForm() {
  // Centred in the work area of the screen the window is on.
  RECT frame;
  GetWindowRect(window_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = work.left + ((work.right - work.left) - width) / 2;
    const int y = work.top + ((work.bottom - work.top) - height) / 2;
    // The max clamps keep the title bar on the screen when the window is larger than the work
    // area.
    SetWindowPos(window_, nullptr, std::max<int>(x, work.left), std::max<int>(y, work.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetFocus(list_);
  // Host-name resolution starts from the stored setting; with it off, the flag stays false and
  // nothing is stored.
  resolveHostNames_ = false;
  if (ResolveHostNamesSetting()) SetResolveHostNames(true);
}

}  // namespace quorvex::app::win32
