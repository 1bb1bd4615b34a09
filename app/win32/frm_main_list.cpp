// The connection list of the Win32 window: the rows a refresh hands over, the virtual list
// view's cells, marks and empty-list hint, the selection and scroll position kept across a
// change, the fitted columns, sorting, copying, export and the host names.
#include "app/win32/frm_main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <unordered_map>
#include <utility>

#include "app/frm_main.h"
#include "app/list_columns.h"
#include "app/win32/frm_main_ids.h"
#include "app/win32/user_settings.h"
#include "connections/row_changes.h"
#include "connections/row_export.h"
#include "net/reverse_lookup.h"
// winbase.h names the API's own ReplaceFileW so; ours is meant here.
#undef ReplaceFile
#include "platform/replace_file.h"
#include "platform/windows/wide_text.h"

namespace quorvex::app::win32 {

namespace {

using connections::ConnectionKey;
using connections::TConnectionRow;
using connections::TRowMark;
using platform::NarrowToUtf8;
using platform::WidenUtf8;

// Compares the last wcslen(suffix) characters without regard to case; a text shorter than the
// suffix never matches.
bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
  const std::size_t n = std::wcslen(suffix);
  return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, suffix) == 0;
}

// When the clipboard cannot be opened, nothing is copied and nothing is reported.
void SetClipboardText(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  // The terminating null is counted, so the clipboard gets a terminated string: "ab" copies 3 wide
  // characters, 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    if (void* target = GlobalLock(memory); target != nullptr) {
      std::memcpy(target, text.c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory once it has taken it.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      // The memory was never handed to the clipboard, so it is freed here.
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

}  // namespace

// The list holds no text of its own (owner data): it asks for each cell as it draws, and the text
// comes from the shown row through CellText.
void TFrmMainWindow::OnGetDisplayInfo(NMLVDISPINFOW* info) {
  LVITEMW& item = info->item;
  if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
  const auto shown = static_cast<std::size_t>(item.iItem);
  const auto column = static_cast<std::size_t>(item.iSubItem);
  // An item number outside what is shown, as after a count change, gets an empty cell instead of
  // an exception from ShownRow.
  if (item.iItem < 0 || shown >= shown_.ShownCount() || column >= ListColumns.size()) {
    item.pszText[0] = L'\0';
    return;
  }
  // cellText_ is a member, so the wide text outlives this call; lstrcpynW cuts it to cchTextMax
  // characters, null included.
  cellText_ = WidenUtf8(CellText(shown_.ShownRow(shown), column));
  lstrcpynW(item.pszText, cellText_.c_str(), item.cchTextMax);
}

LRESULT TFrmMainWindow::OnListCustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Asks for a notification per item, so each row's background can follow its mark.
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const auto shown = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
      // With marking off, or an item number beyond the shown rows, the row is drawn as the list
      // draws it.
      if (!shown_.Marking() || shown >= shown_.ShownCount()) return CDRF_DODEFAULT;
      switch (shown_.ShownMark(shown)) {
        case TRowMark::Appeared:
          // markColours_ holds appeared, state changed and disappeared in that order, as
          // UpdateMarkColours builds them.
          draw->clrTextBk = markColours_[0];
          break;
        case TRowMark::StateChanged:
          draw->clrTextBk = markColours_[1];
          break;
        case TRowMark::Disappeared:
          draw->clrTextBk = markColours_[2];
          break;
        case TRowMark::None:
          return CDRF_DODEFAULT;
      }
      // The system's window text colour keeps the text readable on the tint; CDRF_NEWFONT tells
      // the list to use the colours set here.
      draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

// The list's subclass procedure; self is the window object handed to SetWindowSubclass in
// CreateControls.
LRESULT CALLBACK TFrmMainWindow::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR self) {
  if (message == WM_PAINT) {
    // The list paints itself first, then the hint is drawn over its empty area.
    const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
    reinterpret_cast<TFrmMainWindow*>(self)->PaintEmptyHint(list);
    return result;
  }
  // While the list is empty, a resize repaints all of it, so the centred hint moves instead of
  // leaving pieces behind.
  if (message == WM_SIZE && ListView_GetItemCount(list) == 0) {
    InvalidateRect(list, nullptr, TRUE);
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

// Draws nothing once the list has an item or while no hint text is set.
void TFrmMainWindow::PaintEmptyHint(HWND list) {
  if (ListView_GetItemCount(list) != 0 || emptyHint_.empty()) return;
  RECT area;
  GetClientRect(list, &area);
  if (HWND header = ListView_GetHeader(list); header != nullptr) {
    RECT headerRect;
    GetWindowRect(header, &headerRect);
    // The header's height is left out, so the hint is centred in the rows' area and not under the
    // captions.
    area.top += headerRect.bottom - headerRect.top;
  }
  InflateRect(&area, -S(10), -S(10));
  HDC dc = GetDC(list);
  if (dc == nullptr) return;
  HGDIOBJ old = SelectObject(dc, font_.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT measured = area;
  const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  // DT_CALCRECT only measures the wrapped text's height; nothing is drawn by this call.
  DrawTextW(dc, emptyHint_.c_str(), -1, &measured, format | DT_CALCRECT);
  const int height = measured.bottom - measured.top;
  // Centred by hand because DT_VCENTER works on single lines only: an area 300 high and a text 40
  // high move the top down 130. A text taller than the area starts at the top.
  area.top += std::max(0, (static_cast<int>(area.bottom - area.top) - height) / 2);
  DrawTextW(dc, emptyHint_.c_str(), -1, &area, format);
  SelectObject(dc, old);
  ReleaseDC(list, dc);
}

// Starts a batch. stagedFromShown_ says the rows are still shown_'s own until ClearRows or AddRow
// changes that.
void TFrmMainWindow::BeginUpdate() {
  staged_.clear();
  stagedFromShown_ = true;
  updating_ = true;
}

void TFrmMainWindow::EndUpdate() {
  if (!updating_) return;
  updating_ = false;
  // The batch called neither ClearRows nor AddRow, so the list is left as it is and no relist
  // happens.
  if (stagedFromShown_) return;  // nothing changed
  // The batch's rows reach shown_ in one SetRows, which marks, filters and sorts them, with the
  // selection and scroll position kept around it.
  KeepPlaceAround([this] { shown_.SetRows(std::move(staged_)); });
  staged_.clear();
  UpdateFindStatus();
}

void TFrmMainWindow::ClearRows() {
  // Inside a batch, clearing only starts an empty staged set; shown_ keeps its rows until
  // EndUpdate.
  if (updating_) {
    staged_.clear();
    stagedFromShown_ = false;
  } else {
    KeepPlaceAround([this] { shown_.SetRows({}); });
  }
}

void TFrmMainWindow::AddRow(TConnectionRow&& row) {
  if (updating_) {
    if (stagedFromShown_) {
      // The batch's first row without a ClearRows before it: the staged set starts as a copy of
      // the rows held, and the new row is appended to them.
      staged_ = shown_.Rows();
      stagedFromShown_ = false;
    }
    staged_.push_back(std::move(row));
  } else {
    // A single row outside a batch: a relist like any other change, at the cost of a copy.
    std::vector<TConnectionRow> rows = shown_.Rows();
    rows.push_back(std::move(row));
    KeepPlaceAround([this, &rows] { shown_.SetRows(std::move(rows)); });
  }
}

// During a batch that changed the rows, readers get the staged rows; otherwise they get shown_'s
// rows in table order.
const std::vector<TConnectionRow>& TFrmMainWindow::CurrentRows() const {
  return updating_ && !stagedFromShown_ ? staged_ : shown_.Rows();
}

std::size_t TFrmMainWindow::RowCount() const {
  return CurrentRows().size();
}

const TConnectionRow& TFrmMainWindow::Row(std::size_t index) const {
  return CurrentRows().at(index);
}

bool TFrmMainWindow::RowSelected(std::size_t index) const {
  // Rows being built are new and so never selected.
  if (updating_ && !stagedFromShown_) return false;
  // index is a table position, while the list's items are shown positions, so it is mapped first.
  // A row the find text hides is never selected.
  const std::optional<std::size_t> shown = shown_.ShownIndexOf(index);
  return shown && ListView_GetItemState(list_, static_cast<int>(*shown), LVIS_SELECTED) != 0;
}

std::vector<std::size_t> TFrmMainWindow::SelectedShownRows() const {
  std::vector<std::size_t> rows;
  // Walks the selected items from -1 until none is left; item numbers beyond ShownCount are
  // skipped.
  for (int i = ListView_GetNextItem(list_, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list_, i, LVNI_SELECTED)) {
    if (static_cast<std::size_t>(i) < shown_.ShownCount())
      rows.push_back(static_cast<std::size_t>(i));
  }
  return rows;
}

bool TFrmMainWindow::CanEndSelected() const {
  if (updating_) return false;
  // A gone row still shown has no process left to end.
  for (const std::size_t row : SelectedShownRows()) {
    if (shown_.ShownMark(row) != TRowMark::Disappeared) return true;
  }
  return false;
}

bool TFrmMainWindow::CanRevealSelected() const {
  if (updating_) return false;
  for (const std::size_t row : SelectedShownRows()) {
    if (shown_.ShownMark(row) != TRowMark::Disappeared &&
        !shown_.ShownRow(row).SubItems[10].empty()) {
      return true;
    }
  }
  return false;
}

// Runs change, which may replace, filter or reorder shown_'s rows, then puts the selection, focus,
// top row and horizontal scroll back on the same connections by ConnectionKey, because item
// numbers no longer name the same rows. Every change to what shown_ shows in this window goes
// through it.
void TFrmMainWindow::KeepPlaceAround(const std::function<void()>& change) {
  // What to find again: the selected rows, the focused row and the top row of the view.
  const auto key = [this](int shown) -> std::string {
    // A position outside the shown rows gives an empty key, and an empty key is never looked for.
    if (shown < 0 || static_cast<std::size_t>(shown) >= shown_.ShownCount()) return {};
    return ConnectionKey(shown_.ShownRow(static_cast<std::size_t>(shown)));
  };
  std::vector<std::string> selectedKeys;
  for (const std::size_t row : SelectedShownRows())
    selectedKeys.push_back(key(static_cast<int>(row)));
  const std::string focusedKey = key(ListView_GetNextItem(list_, -1, LVNI_FOCUSED));
  const int oldTop = ListView_GetTopIndex(list_);
  const std::string topKey = key(oldTop);
  // Kept in pixels, because setting the item count below may scroll the list.
  const int horizontal = GetScrollPos(list_, SB_HORZ);

  change();

  std::unordered_map<std::string, int, connections::TConnectionKeyHash,
                     connections::TConnectionKeyEqual>
      found;
  // emplace keeps one entry per key, so a focused row that is also selected is looked for once.
  for (const std::string& wanted : selectedKeys) found.emplace(wanted, -1);
  if (!focusedKey.empty()) found.emplace(focusedKey, -1);
  if (!topKey.empty()) found.emplace(topKey, -1);
  // Each connection is looked for until it is found: the walk ends with the last of them.
  std::size_t missing = found.size();
  for (std::size_t row = 0; missing > 0 && row < shown_.ShownCount(); ++row) {
    // The row itself is the lookup value, so TConnectionKeyHash and TConnectionKeyEqual have to
    // accept a row as well as a key.
    const auto it = found.find(shown_.ShownRow(row));
    // The first shown row with a key wins; a later row with the same key is passed over.
    if (it != found.end() && it->second < 0) {
      it->second = static_cast<int>(row);
      --missing;
    }
  }
  const auto newRow = [&found](const std::string& wanted) {
    const auto it = wanted.empty() ? found.end() : found.find(wanted);
    return it == found.end() ? -1 : it->second;
  };

  // Redraw is held off, so the count change, reselection and scrolling reach the screen as one
  // repaint at the end.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  // Selection and focus belong to row numbers: they are cleared before the count changes.
  if (!selectedKeys.empty() || !focusedKey.empty()) {
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // LVSICF_NOSCROLL stops the list from scrolling on its own; the scrolling below sets the place.
  ListView_SetItemCountEx(list_, static_cast<int>(shown_.ShownCount()), LVSICF_NOSCROLL);
  FitAutoColumns();
  for (const std::string& wanted : selectedKeys) {
    if (const int row = newRow(wanted); row >= 0) {
      ListView_SetItemState(list_, row, LVIS_SELECTED, LVIS_SELECTED);
    }
  }
  if (const int row = newRow(focusedKey); row >= 0) {
    ListView_SetItemState(list_, row, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_SetSelectionMark(list_, row);
  }
  // The top row stays on top; where it is gone, the view stays at the same height.
  const int top = newRow(topKey) >= 0 ? newRow(topKey) : oldTop;
  RECT first{};
  if (shown_.ShownCount() > 0 && ListView_GetItemRect(list_, 0, &first, LVIR_BOUNDS)) {
    const int rowHeight = first.bottom - first.top;
    const int current = ListView_GetTopIndex(list_);
    // The list scrolls by pixels, so rows are turned into pixels with the first row's height: top
    // 40, current 10 and rows 17 high scroll by 510.
    if (rowHeight > 0 && top != current) ListView_Scroll(list_, 0, (top - current) * rowHeight);
  }
  const int nowHorizontal = GetScrollPos(list_, SB_HORZ);
  // The horizontal place is restored as a pixel difference from where the list stands now.
  if (nowHorizontal != horizontal) ListView_Scroll(list_, horizontal - nowHorizontal, 0);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

// Widths are cached by their UTF-8 text, so refitting the columns measures each distinct text
// once. ApplyFonts empties the cache, since a new font changes every width.
int TFrmMainWindow::TextWidth(const std::string& utf8) {
  if (utf8.empty()) return 0;
  if (const auto it = textWidths_.find(utf8); it != textWidths_.end()) return it->second;
  // The cache starts over when it holds more texts than a busy machine's list.
  if (textWidths_.size() > 200000) textWidths_.clear();
  const std::wstring wide = WidenUtf8(utf8);
  const int width = static_cast<int>(
      SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
  textWidths_.emplace(utf8, width);
  return width;
}

int TFrmMainWindow::CaptionWidth(std::size_t column) const {
  const std::wstring caption = WidenUtf8(ListColumns[column].Caption);
  const int text = static_cast<int>(
      SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(caption.c_str())));
  // The header's margins on both sides and room for the sort arrow.
  return text + S(24);
}

void TFrmMainWindow::SetColumnWidth(std::size_t column, int width) {
  ListView_SetColumnWidth(list_, static_cast<int>(column), width);
  // The width is read back and not taken as asked, since the list may change it; FitAutoColumns
  // compares this stored value to tell the user's resizing apart.
  setWidths_[column] = ListView_GetColumnWidth(list_, static_cast<int>(column));
}

void TFrmMainWindow::FitAutoColumns() {
  // A width other than the one this window gave is the user's: it stays.
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    // A setWidths_ of 0 means this window has not yet set that column.
    if (setWidths_[c] != 0 &&
        ListView_GetColumnWidth(list_, static_cast<int>(c)) != setWidths_[c]) {
      userSized_[c] = true;
    }
  }
  // Every row the list holds, the gone ones still shown included.
  std::array<int, ListColumns.size()> widest{};
  // Held rows include those the find text hides, so the widths do not follow the find text.
  for (std::size_t held = 0; held < shown_.TotalCount(); ++held) {
    const TConnectionRow& row = shown_.HeldRow(held);
    for (std::size_t c = 0; c < ListColumns.size(); ++c) {
      if (ListColumns[c].Width == kAutoWidth && !userSized_[c]) {
        widest[c] = std::max(widest[c], TextWidth(CellText(row, c)));
      }
    }
  }
  // The list's own margins around a cell's text.
  const int padding = S(14);
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    if (ListColumns[c].Width != kAutoWidth || userSized_[c]) continue;
    // A column never gets narrower than its caption: a widest text of 90 and padding of 14 give
    // 104, unless the caption needs more.
    const int width = std::max(widest[c] + padding, CaptionWidth(c));
    if (width != setWidths_[c]) SetColumnWidth(c, width);
  }
}

void TFrmMainWindow::SortByColumn(int column) {
  // The unnamed last column sorts nothing.
  if (column < 0 || column >= static_cast<int>(connections::kTextColumnCount)) return;
  // Ascending, descending, then the table's own order again.
  if (column != sortColumn_) {
    sortColumn_ = column;
    sortDescending_ = false;
  } else if (!sortDescending_) {
    sortDescending_ = true;
  } else {
    sortColumn_ = -1;
  }
  KeepPlaceAround([this] {
    shown_.SetSort(
        sortColumn_ >= 0 ? std::optional(static_cast<connections::TRowColumn>(sortColumn_))
                         : std::nullopt,
        sortDescending_ ? connections::TSortOrder::Descending : connections::TSortOrder::Ascending);
  });
  ShowSortArrows();
}

void TFrmMainWindow::ShowSortArrows() {
  HWND header = ListView_GetHeader(list_);
  for (int c = 0; c < static_cast<int>(ListColumns.size()); ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!Header_GetItem(header, c, &item)) continue;
    // Both arrows are cleared first, so only the sort column shows one; with sortColumn_ at -1,
    // none does.
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (c == sortColumn_) item.fmt |= sortDescending_ ? HDF_SORTDOWN : HDF_SORTUP;
    Header_SetItem(header, c, &item);
  }
}

void TFrmMainWindow::ShowListMenu(POINT screen) {
  POINT client = screen;
  ScreenToClient(list_, &client);
  LVHITTESTINFO hit{};
  hit.pt = client;
  ListView_SubItemHitTest(list_, &hit);
  // The cell under the pointer is kept for Copy cell; iItem is -1 when the click was not on a row.
  menuRow_ = hit.iItem;
  menuColumn_ = hit.iSubItem;

  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  const UINT rowCommand = MF_STRING;
  AppendMenuW(menu, MF_STRING, kIdN2, L"刷新列表\tF5");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);  // N4
  AppendMenuW(menu, rowCommand | (CanRevealSelected() ? MF_ENABLED : MF_GRAYED), kIdN3,
              L"定位文件路径");
  AppendMenuW(menu, rowCommand | (CanEndSelected() ? MF_ENABLED : MF_GRAYED), kIdN1,
              L"结束选中进程");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const bool anySelected = ListView_GetSelectedCount(list_) > 0;
  AppendMenuW(menu, MF_STRING | (anySelected ? MF_ENABLED : MF_GRAYED), kIdCopyRows,
              L"复制选中行\tCtrl+C");
  AppendMenuW(menu, MF_STRING | (menuRow_ >= 0 ? MF_ENABLED : MF_GRAYED), kIdCopyCell,
              L"复制单元格");
  AppendMenuW(menu, MF_STRING, kIdExportList, L"导出列表…");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | (shown_.Marking() ? MF_CHECKED : MF_UNCHECKED), kIdMarkChanges,
              L"标记变化");
  AppendMenuW(menu, MF_STRING | (resolveHostNames_ ? MF_CHECKED : MF_UNCHECKED),
              kIdResolveHostNames, L"解析主机名");
  // The chosen item's id reaches window_ as WM_COMMAND and is handled in OnCommand; the menu is
  // destroyed once it has closed.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, window_, nullptr);
  DestroyMenu(menu);
}

void TFrmMainWindow::CopySelectedRows() {
  std::vector<std::string> captions;
  // Only the first kTextColumnCount columns are copied, not the unnamed last one.
  for (std::size_t c = 0; c < connections::kTextColumnCount; ++c) {
    captions.emplace_back(ListColumns[c].Caption);
  }
  std::vector<std::vector<std::string>> texts;
  for (const std::size_t row : SelectedShownRows()) {
    std::vector<std::string> line;
    for (std::size_t c = 0; c < connections::kTextColumnCount; ++c) {
      line.push_back(connections::RowDisplayText(shown_.ShownRow(row),
                                                 static_cast<connections::TRowColumn>(c)));
    }
    texts.push_back(std::move(line));
  }
  // No row was selected, so the clipboard is left untouched.
  if (texts.empty()) return;
  SetClipboardText(window_, WidenUtf8(connections::TextTableAsTsv(captions, texts)));
}

void TFrmMainWindow::CopyMenuCell() {
  // Checked again, since the rows may have changed while the menu was open.
  if (menuRow_ < 0 || static_cast<std::size_t>(menuRow_) >= shown_.ShownCount() ||
      menuColumn_ < 0 || static_cast<std::size_t>(menuColumn_) >= ListColumns.size()) {
    return;
  }
  SetClipboardText(window_, WidenUtf8(CellText(shown_.ShownRow(static_cast<std::size_t>(menuRow_)),
                                               static_cast<std::size_t>(menuColumn_))));
}

void TFrmMainWindow::ExportList() {
  // The dialog writes the chosen path into this buffer, which starts with the default name.
  std::wstring path(MAX_PATH * 4, L'\0');
  std::wcscpy(path.data(), L"connections.csv");
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = L"CSV (*.csv)\0*.csv\0JSON (*.json)\0*.json\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = L"导出列表";
  dialog.lpstrDefExt = L"csv";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!GetSaveFileNameW(&dialog)) return;
  // Cut at the first null the dialog wrote.
  path.resize(std::wcslen(path.c_str()));
  // The extension decides first. Without one of the two, JSON is chosen only under the JSON
  // filter: "list.txt" under it gives JSON, and "a.csv" under it gives CSV.
  const bool json = EndsWithNoCase(path, L".json") ||
                    (dialog.nFilterIndex == 2 && !EndsWithNoCase(path, L".csv"));
  connections::TRowRefs rows;
  rows.reserve(shown_.ShownCount());
  // Only the shown rows are exported, in the shown order; rows the find text hides are left out.
  for (std::size_t row = 0; row < shown_.ShownCount(); ++row) rows.push_back(&shown_.ShownRow(row));
  const std::string text =
      json ? connections::RowsAsJson(rows, false) : connections::RowsAsCsv(rows, false);
  // ReplaceFile returns a message only when it fails, and only then is an error shown.
  if (const auto error = platform::ReplaceFile(NarrowToUtf8(path), text)) ShowError(*error);
}

void TFrmMainWindow::SetResolveHostNames(bool on) {
  resolveHostNames_ = on;
  StoreResolveHostNamesSetting(on);
  // Resolution is already in the wanted state, so only the setting is stored.
  if (on == (reverseLookup_ != nullptr)) return;
  if (on) {
    reverseLookup_ = std::make_unique<net::TReverseLookup>(net::SystemHostNameResolver(),
                                                           net::TReverseLookupLimits{}, nullptr);
    KeepPlaceAround([this] {
      // The function holds a raw pointer to the lookup; the off branch replaces it in shown_
      // before the lookup is destroyed.
      shown_.SetHostNames([lookup = reverseLookup_.get()](const std::string& dotted) {
        return lookup->HostName(dotted);
      });
    });
    // Names arrive later: every 300 ms the kHostNamePoll tick in OnMessage fills in the names
    // known, until none is pending.
    SetTimer(window_, kHostNamePoll, 300, nullptr);
  } else {
    KillTimer(window_, kHostNamePoll);
    KeepPlaceAround([this] { shown_.SetHostNames(nullptr); });
    reverseLookup_.reset();
  }
}

}  // namespace quorvex::app::win32
