// Widths of cell texts in one font, measured once per distinct text. Fitting the automatic
// columns after a refresh then costs a hash lookup per cell instead of a text layout per cell.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <string>
#include <unordered_map>

namespace quorvex::app {

class TTextWidthCache {
 public:
  explicit TTextWidthCache(const QFont& font);

  // Forgets every width when the font differs from the one measured so far.
  void SetFont(const QFont& font);
  int Width(const std::string& text);
  std::size_t Size() const noexcept { return widths_.size(); }

 private:
  // Remote addresses come and go over a long run; past this many texts the cache starts afresh
  // rather than grow without end.
  static constexpr std::size_t kMaxTexts = 200000;

  QFont font_;
  QFontMetricsF metrics_;
  std::unordered_map<std::string, int> widths_;
};

}  // namespace quorvex::app
