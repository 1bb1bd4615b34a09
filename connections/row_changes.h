// What changed between two refreshes. A connection is the same one in both when its PID and both
// ends are equal. Rows that appeared and rows whose state changed are marked until the next
// refresh; a connection that went away is shown for one more refresh, marked, at the place it had,
// and then dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connections/connection_refresh.h"

namespace quorvex::connections {

enum class TRowMark : std::uint8_t { None, Appeared, StateChanged, Disappeared };

struct TMarkedRow {
  TConnectionRow Row;
  TRowMark Mark = TRowMark::None;
  bool operator==(const TMarkedRow&) const = default;
};

// What identifies a connection from one refresh to the next: its PID, local address and port,
// remote address and port, joined by NUL (which cannot occur in these texts).
std::string ConnectionKey(const TConnectionRow& row);

// Hash and equality over ConnectionKey texts and rows alike, so that a map keyed by the text
// finds a row without building the row's key: a row hashes as its key does, and equals a key
// when the key is its own.
struct TConnectionKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept;
  std::size_t operator()(const TConnectionRow& row) const noexcept;
};
struct TConnectionKeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  bool operator()(const TConnectionRow& row, std::string_view key) const noexcept;
  bool operator()(std::string_view key, const TConnectionRow& row) const noexcept {
    return (*this)(row, key);
  }
};

// The rows to show after a refresh: the refresh's rows in their order, marked against the
// connections of `previous` (its rows marked Disappeared were already gone and count as absent),
// with the connections of `previous` that are gone now placed after the row they followed there
// and marked Disappeared. With `baseline` false nothing is compared or marked: the first refresh,
// or one after the user changed which rows the list holds.
std::vector<TMarkedRow> MarkChanges(const std::vector<TMarkedRow>& previous,
                                    std::vector<TConnectionRow> current, bool baseline = true);

}  // namespace quorvex::connections
