#include "connections/row_changes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quorvex::connections {
namespace {

constexpr std::size_t kStateSubItem = 8;
// The sub-items after the PID that identify a connection: both ends' addresses and ports.
constexpr std::array<std::size_t, 4> kKeySubItems = {3, 4, 6, 7};

// FNV-1a, fed part by part: the hash of the parts joined by NUL is the hash of the joined text.
class TKeyHasher {
 public:
  void Add(std::string_view bytes) noexcept {
    for (const char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 1099511628211ULL;
    }
  }
  std::size_t Value() const noexcept { return static_cast<std::size_t>(hash_); }

 private:
  std::uint64_t hash_ = 14695981039346656037ULL;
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
  hasher.Add(key);
  return hasher.Value();
}

std::size_t TConnectionKeyHash::operator()(const TConnectionRow& row) const noexcept {
  TKeyHasher hasher;
  hasher.Add(row.Caption);
  for (const std::size_t sub : kKeySubItems) {
    hasher.Add(std::string_view("\0", 1));
    hasher.Add(row.SubItems[sub]);
  }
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

  // Keyed by the rows themselves: both vectors outlive the maps, and no key text is built.
  std::unordered_set<const TConnectionRow*, TRowHash, TRowEqual> before;
  before.reserve(previous.size());
  for (const TMarkedRow& row : previous) {
    if (row.Mark != TRowMark::Disappeared) before.insert(&row.Row);
  }
  std::unordered_map<const TConnectionRow*, std::size_t, TRowHash, TRowEqual> now;  // -> index
  now.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i) now.emplace(&current[i], i);

  // The gone connections, each after the last row before it in `previous` that is still there
  // (index current.size() stands for "before every row").
  const std::size_t atFront = current.size();
  std::unordered_map<std::size_t, std::vector<const TConnectionRow*>> goneAfter;
  std::size_t anchor = atFront;
  for (const TMarkedRow& row : previous) {
    if (row.Mark == TRowMark::Disappeared) continue;
    const auto still = now.find(&row.Row);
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
    const auto old = before.find(&current[i]);
    if (old == before.end()) {
      mark = TRowMark::Appeared;
    } else if ((*old)->SubItems[kStateSubItem] != current[i].SubItems[kStateSubItem]) {
      mark = TRowMark::StateChanged;
    }
    shown.push_back({std::move(current[i]), mark});
    emitGone(i);
  }
  return shown;
}

}  // namespace quorvex::connections
