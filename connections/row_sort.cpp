#include "connections/row_sort.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace quorvex::connections {
namespace {

// A decimal number without sign or spaces, as the PID and port cells hold.
std::optional<std::uint64_t> NumberOf(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The address number of dotted text (first octet most significant).
std::optional<std::uint64_t> AddressNumberOf(std::string_view text) {
  std::uint64_t value = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (int octet = 0; octet < 4; ++octet) {
    if (octet != 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    unsigned part = 0;
    const auto [next, error] = std::from_chars(at, end, part);
    if (error != std::errc() || next == at || part > 255) return std::nullopt;
    value = value << 8 | part;
    at = next;
  }
  if (at != end) return std::nullopt;
  return value;
}

struct Key {
  bool Missing = true;
  std::uint64_t Number = 0;
  const std::string* Text = nullptr;  // the collation key, or the text itself without a collation
};

// Collation keys by text: a table repeats the same image names, states and locations thousands of
// times, and a key costs far more than a look-up.
using TKeyCache = std::unordered_map<std::string_view, std::string>;

Key KeyOf(const TConnectionRow& row, TRowColumn column, const TCollationKey& collationKey,
          TKeyCache& cache) {
  Key key;
  const TSortKind kind = ColumnInfo(column).Kind;
  std::optional<std::uint64_t> number;
  if (column == TRowColumn::BytesSent || column == TRowColumn::BytesReceived) {
    number = RowBytes(row, column);
  } else if (kind == TSortKind::Number) {
    number = NumberOf(RowText(row, column));
  } else if (kind == TSortKind::Address) {
    number = AddressNumberOf(RowText(row, column));
  } else {
    const std::string& text = RowText(row, column);
    if (!text.empty()) {
      key.Missing = false;
      if (!collationKey) {
        key.Text = &text;
      } else {
        auto found = cache.find(text);
        if (found == cache.end()) found = cache.emplace(text, collationKey(text)).first;
        key.Text = &found->second;  // elements of an unordered_map stay put when it grows
      }
    }
    return key;
  }
  if (number) {
    key.Missing = false;
    key.Number = *number;
  }
  return key;
}

}  // namespace

std::vector<std::size_t> SortedRowOrder(const std::vector<TConnectionRow>& rows, TRowColumn column,
                                        TSortOrder order, const TCollationKey& collationKey) {
  return SortedRowOrder(
      rows.size(), [&rows](std::size_t i) -> const TConnectionRow& { return rows[i]; }, column,
      order, collationKey);
}

std::vector<std::size_t> SortedRowOrder(
    std::size_t count, const std::function<const TConnectionRow&(std::size_t)>& rowAt,
    TRowColumn column, TSortOrder order, const TCollationKey& collationKey) {
  TKeyCache cache;
  std::vector<Key> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    keys.push_back(KeyOf(rowAt(i), column, collationKey, cache));
  std::vector<std::size_t> indices(count);
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  const bool descending = order == TSortOrder::Descending;
  std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
    const Key& left = keys[a];
    const Key& right = keys[b];
    if (left.Missing || right.Missing) return !left.Missing && right.Missing;
    if (left.Number != right.Number) {
      return descending ? left.Number > right.Number : left.Number < right.Number;
    }
    if (left.Text == right.Text) return false;  // the same text (or both numbers)
    const int compared = left.Text->compare(*right.Text);
    return descending ? compared > 0 : compared < 0;
  });
  return indices;
}

}  // namespace quorvex::connections
