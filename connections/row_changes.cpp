#include "connections/row_changes.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quorvex::connections {
namespace {

constexpr std::size_t kStateSubItem = 8;

}  // namespace

std::string ConnectionKey(const TConnectionRow& row) {
  std::string key = row.Caption;
  for (const std::size_t sub : {3U, 4U, 6U, 7U}) {
    key += '\0';
    key += row.SubItems[sub];
  }
  return key;
}

std::vector<TMarkedRow> MarkChanges(const std::vector<TMarkedRow>& previous,
                                    std::vector<TConnectionRow> current, bool baseline) {
  std::vector<TMarkedRow> shown;
  shown.reserve(current.size());
  if (!baseline) {
    for (TConnectionRow& row : current) shown.push_back({std::move(row), TRowMark::None});
    return shown;
  }

  std::unordered_map<std::string, const TConnectionRow*> before;
  before.reserve(previous.size());
  for (const TMarkedRow& row : previous) {
    if (row.Mark != TRowMark::Disappeared) before.emplace(ConnectionKey(row.Row), &row.Row);
  }
  std::unordered_map<std::string, std::size_t> now;  // key -> index in `current`
  now.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i) now.emplace(ConnectionKey(current[i]), i);

  // The gone connections, each after the last row before it in `previous` that is still there
  // (index current.size() stands for "before every row").
  const std::size_t atFront = current.size();
  std::unordered_map<std::size_t, std::vector<const TConnectionRow*>> goneAfter;
  std::size_t anchor = atFront;
  for (const TMarkedRow& row : previous) {
    if (row.Mark == TRowMark::Disappeared) continue;
    const auto still = now.find(ConnectionKey(row.Row));
    if (still != now.end()) {
      anchor = still->second;
    } else {
      goneAfter[anchor].push_back(&row.Row);
    }
  }

  const auto emitGone = [&](std::size_t after) {
    const auto gone = goneAfter.find(after);
    if (gone == goneAfter.end()) return;
    for (const TConnectionRow* row : gone->second) shown.push_back({*row, TRowMark::Disappeared});
  };
  emitGone(atFront);
  for (std::size_t i = 0; i < current.size(); ++i) {
    TRowMark mark = TRowMark::None;
    const auto old = before.find(ConnectionKey(current[i]));
    if (old == before.end()) {
      mark = TRowMark::Appeared;
    } else if (old->second->SubItems[kStateSubItem] != current[i].SubItems[kStateSubItem]) {
      mark = TRowMark::StateChanged;
    }
    shown.push_back({std::move(current[i]), mark});
    emitGone(i);
  }
  return shown;
}

}  // namespace quorvex::connections
