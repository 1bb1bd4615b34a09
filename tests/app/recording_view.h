// A view that keeps the window's state in plain fields and records what the window's logic asks
// of it, for tests of TFrmMain without widgets.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "app/frm_main_view.h"

namespace quorvex::testing {

// Inputs the form reads (Remote, AutoRefresh, SoftVer, Selected, Answer) are set by the test
// beforehand. Whatever the form does lands in the other public fields, where the test inspects it.
// Only the posted tasks are behind a mutex, so a post from another thread does not race RunPosted
// on the test thread.
class TRecordingView : public app::IFrmMainView {
 public:
  // While this is null, Close only counts. Set it so that Close also reaches TFrmMain::FormClosed.
  app::TFrmMain* Form = nullptr;  // told when the view closes

  std::string Caption;
  std::string SoftVer = "1.0.20180126";
  std::map<int, std::string> StatusPanels;
  bool Remote = true;
  bool AutoRefresh = false;
  bool TimerEnabled = false;
  std::vector<connections::TConnectionRow> Rows;
  std::set<std::size_t> Selected;
  int Updates = 0;        // BeginUpdate calls
  int Redraws = 0;        // EndUpdate calls
  int NestedUpdates = 0;  // BeginUpdate while an update runs
  // BeginUpdate calls minus EndUpdate calls; it is back at zero once every update has ended.
  int Depth = 0;
  int MessagePasses = 0;
  // Runs inside each ProcessMessages, so a test can act in the middle of work that pumps messages.
  std::function<void()> OnProcessMessages;
  std::vector<std::string> Errors, Urls, Reveals;
  int Closes = 0;
  int Shows = 0;
  // The row count at the latest ShowForm, which tells whether rows were added before the window
  // was shown.
  std::size_t RowsWhenShown = 0;
  std::string EmptyHint;
  std::vector<std::string> Questions;
  bool Answer = false;  // to every question

  std::size_t PendingPosts() {
    const std::lock_guard lock(postedMutex_);
    return posted_.size();
  }
  // Runs the tasks posted so far, as the window's event loop would; their count.
  std::size_t RunPosted() {
    std::vector<std::function<void()>> tasks;
    {
      const std::lock_guard lock(postedMutex_);
      // Tasks are moved out under the lock and run after it is released. A task that posts again
      // therefore neither deadlocks nor runs in this pass; it waits for the next RunPosted.
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }

  void SetCaption(const std::string& text) override { Caption = text; }
  std::string EditSoftVerText() const override { return SoftVer; }
  void SetStatusPanelText(int panel, const std::string& text) override {
    StatusPanels[panel] = text;
  }
  bool CheckBoxRemoteChecked() const override { return Remote; }
  bool CheckBox1Checked() const override { return AutoRefresh; }
  void SetTimer1Enabled(bool enabled) override { TimerEnabled = enabled; }
  void BeginUpdate() override {
    // The test uses Depth before the increment. Begin then Begin gives NestedUpdates 1, Updates 2
    // and Depth 2.
    if (Depth++ > 0) ++NestedUpdates;
    ++Updates;
  }
  void EndUpdate() override {
    --Depth;
    ++Redraws;
  }
  void ClearRows() override {
    Rows.clear();
    // The selection is kept by row index, so it would point at the wrong rows once the rows are
    // gone.
    Selected.clear();
  }
  void AddRow(connections::TConnectionRow&& row) override { Rows.push_back(std::move(row)); }
  std::size_t RowCount() const override { return Rows.size(); }
  const connections::TConnectionRow& Row(std::size_t index) const override {
    // at throws std::out_of_range for an index past the rows, so a bad index fails the test
    // instead of reading past the vector.
    return Rows.at(index);
  }
  bool RowSelected(std::size_t index) const override { return Selected.count(index) != 0; }
  void ProcessMessages() override {
    ++MessagePasses;
    if (OnProcessMessages) OnProcessMessages();
  }
  void SetEmptyListHint(const std::string& text) override { EmptyHint = text; }
  void ShowError(const std::string& message) override { Errors.push_back(message); }
  bool Confirm(const std::string& question) override {
    Questions.push_back(question);
    return Answer;
  }
  void PostToWindowThread(std::function<void()> task) override {
    const std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  void OpenUrl(const std::string& url) override { Urls.push_back(url); }
  void RevealFile(const std::string& path) override { Reveals.push_back(path); }
  void Close() override {
    ++Closes;
    if (Form != nullptr) Form->FormClosed();
  }
  void ShowForm() override {
    ++Shows;
    RowsWhenShown = Rows.size();
  }

 private:
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace quorvex::testing
