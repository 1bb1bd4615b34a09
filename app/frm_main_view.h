// What the main window's logic needs from its widgets. TFrmMain drives the window only through
// this interface, so the Qt widgets, a Win32 view or a test's recording view can stand behind it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "connections/connection_refresh.h"

namespace quorvex::app {

class IFrmMainView {
 public:
  virtual ~IFrmMainView() = default;

  // The window's title bar.
  virtual void SetCaption(const std::string& text) = 0;
  // Text of the hidden version box Edit_SoftVer.
  virtual std::string EditSoftVerText() const = 0;
  // Text of a panel of StatusBar1: panel 0 the state of the list, panel 1 the database summary.
  virtual void SetStatusPanelText(int panel, const std::string& text) = 0;
  // What the empty list says in its middle when it has no rows; empty text: nothing.
  virtual void SetEmptyListHint(const std::string& text) = 0;

  virtual bool CheckBoxRemoteChecked() const = 0;
  virtual bool CheckBox1Checked() const = 0;
  virtual void SetTimer1Enabled(bool enabled) = 0;

  // Rows of ListViewIPaddress. Between BeginUpdate and EndUpdate the list is not redrawn and
  // the reads below see the rows being built (none of them selected); EndUpdate redraws once.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void ClearRows() = 0;  // also drops the selection
  virtual void AddRow(connections::TConnectionRow&& row) = 0;
  virtual std::size_t RowCount() const = 0;
  virtual const connections::TConnectionRow& Row(std::size_t index) const = 0;
  virtual bool RowSelected(std::size_t index) const = 0;
  // The list shows the connections' byte counts, so a refresh gathers them.
  virtual bool WantByteCounts() const { return false; }

  // Handles every pending window event, then returns.
  virtual void ProcessMessages() = 0;
  // The standard error box: error icon, the application's title, the message.
  virtual void ShowError(const std::string& message) = 0;
  // A question box with Yes and No: No is the default button, Esc and the close box answer No.
  // True only for Yes.
  virtual bool Confirm(const std::string& question) = 0;
  // Runs `task` on the window's thread once it handles events again; callable from any thread.
  // A task posted to a window that is gone is dropped.
  virtual void PostToWindowThread(std::function<void()> task) = 0;
  // Opens an address in the user's browser; the outcome is not reported.
  virtual void OpenUrl(const std::string& url) = 0;
  // Shows a file selected in the user's file manager; an empty path shows the home folder.
  virtual void RevealFile(const std::string& path) = 0;
  // Closes the window, which ends the program.
  virtual void Close() = 0;
  // Shows the window for the first time (centred on the screen, say).
  virtual void ShowForm() = 0;
};

}  // namespace quorvex::app
