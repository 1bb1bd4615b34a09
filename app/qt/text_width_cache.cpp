// Cache of text widths for the automatic list columns.
#include "app/qt/text_width_cache.h"

#include <QString>
#include <cmath>

namespace quorvex::app {

TTextWidthCache::TTextWidthCache(const QFont& font) : font_(font), metrics_(font) {}

void TTextWidthCache::SetFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  metrics_ = QFontMetricsF(font);
  widths_.clear();
}

int TTextWidthCache::Width(const std::string& text) {
  if (text.empty()) return 0;
  if (const auto found = widths_.find(text); found != widths_.end()) return found->second;
  if (widths_.size() >= kMaxTexts) widths_.clear();
  // Rounded up: a cell laid out at fractional advances must never lose its last pixel.
  const int width = static_cast<int>(std::ceil(metrics_.horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))));
  widths_.emplace(text, width);
  return width;
}

}  // namespace quorvex::app
