#include "connections/row_changes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quorvex::connections {
namespace {

constexpr std::size_t kStateSubItem = 8;
// The sub-items after the PID that identify a connection: both ends' addresses and ports.
constexpr std::array<std::size_t, 4> kKeySubItems = {3, 4, 6, 7};

// The hash of a key's parts, each hashed whole and mixed in turn: a key text split at its NULs
// hashes as the row it was built from.
class TKeyHasher {
 public:
  void Add(std::string_view part) noexcept {
    hash_ = (hash_ ^ std::hash<std::string_view>{}(part)) * 0x9E3779B97F4A7C15ULL;
  }
  std::size_t Value() const noexcept { return static_cast<std::size_t>(hash_); }

 private:
  std::uint64_t hash_ = 0;
};

// Rows of the same connection, for maps over rows that live as long as the map.
struct TRowHash {
  std::size_t operator()(const TConnectionRow* row) const noexcept {
    return TConnectionKeyHash{}(*row);
  }
};
struct TRowEqual {
  bool operator()(const TConnectionRow* a, const TConnectionRow* b) const noexcept {
    if (a->Caption != b->Caption) return false;
    for (const std::size_t sub : kKeySubItems) {
      if (a->SubItems[sub] != b->SubItems[sub]) return false;
    }
    return true;
  }
};

}  // namespace

std::string ConnectionKey(const TConnectionRow& row) {
  std::size_t length = row.Caption.size();
  for (const std::size_t sub : kKeySubItems) length += 1 + row.SubItems[sub].size();
  std::string key;
  key.reserve(length);
  key += row.Caption;
  for (const std::size_t sub : kKeySubItems) {
    key += '\0';
    key += row.SubItems[sub];
  }
  return key;
}

std::size_t TConnectionKeyHash::operator()(std::string_view key) const noexcept {
  TKeyHasher hasher;
  for (std::size_t end = key.find('\0'); end != std::string_view::npos; end = key.find('\0')) {
    hasher.Add(key.substr(0, end));
    key.remove_prefix(end + 1);
  }
  hasher.Add(key);
  return hasher.Value();
}

std::size_t TConnectionKeyHash::operator()(const TConnectionRow& row) const noexcept {
  TKeyHasher hasher;
  hasher.Add(row.Caption);
  for (const std::size_t sub : kKeySubItems) hasher.Add(row.SubItems[sub]);
  return hasher.Value();
}

bool TConnectionKeyEqual::operator()(const TConnectionRow& row,
                                     std::string_view key) const noexcept {
  // The key's parts in turn: each must be the row's and end where the key has a NUL or ends.
  const auto take = [&key](std::string_view part) {
    if (key.substr(0, part.size()) != part) return false;
    key.remove_prefix(part.size());
    return true;
  };
  if (!take(row.Caption)) return false;
  for (const std::size_t sub : kKeySubItems) {
    if (key.empty() || key.front() != '\0') return false;
    key.remove_prefix(1);
    if (!take(row.SubItems[sub])) return false;
  }
  return key.empty();
}

std::vector<TMarkedRow> MarkChanges(const std::vector<TMarkedRow>& previous,
                                    std::vector<TConnectionRow> current, bool baseline) {
  std::vector<TMarkedRow> shown;
  shown.reserve(current.size());
  if (!baseline) {
    for (TConnectionRow& row : current) shown.push_back({std::move(row), TRowMark::None});
    return shown;
  }

  // One map over the previous rows, keyed by the rows themselves (`previous` outlives it, and no
  // key text is built); each row of either refresh is hashed once. `first` is, for each previous
  // row, the index of the first row of the same connection, which the map holds.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_map<const TConnectionRow*, std::size_t, TRowHash, TRowEqual> before;
  before.reserve(previous.size());
  std::vector<std::size_t> first(previous.size(), kNone);
  for (std::size_t p = 0; p < previous.size(); ++p) {
    if (previous[p].Mark == TRowMark::Disappeared) continue;
    first[p] = before.emplace(&previous[p].Row, p).first->second;
  }
  std::vector<std::size_t> nowOf(previous.size(), kNone);  // first previous -> its current index
  std::vector<const TConnectionRow*> oldOf(current.size(), nullptr);  // current -> previous row
  for (std::size_t i = 0; i < current.size(); ++i) {
    const auto old = before.find(&current[i]);
    if (old == before.end()) continue;
    oldOf[i] = old->first;
    if (nowOf[old->second] == kNone) nowOf[old->second] = i;
  }

  // The gone connections, each after the last row before it in `previous` that is still there
  // (index current.size() stands for "before every row").
  const std::size_t atFront = current.size();
  std::unordered_map<std::size_t, std::vector<const TConnectionRow*>> goneAfter;
  std::size_t anchor = atFront;
  for (std::size_t p = 0; p < previous.size(); ++p) {
    if (first[p] == kNone) continue;  // shown gone already
    if (const std::size_t still = nowOf[first[p]]; still != kNone) {
      anchor = still;
    } else {
      goneAfter[anchor].push_back(&previous[p].Row);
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
    if (oldOf[i] == nullptr) {
      mark = TRowMark::Appeared;
    } else if (oldOf[i]->SubItems[kStateSubItem] != current[i].SubItems[kStateSubItem]) {
      mark = TRowMark::StateChanged;
    }
    shown.push_back({std::move(current[i]), mark});
    emitGone(i);
  }
  return shown;
}

}  // namespace quorvex::connections
