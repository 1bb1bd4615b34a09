// Ownership of a GDI font: deleted exactly once, when the owner goes out of scope.
#pragma once

#include <windows.h>

#include <utility>

namespace quorvex::app::win32 {

class TGdiFont {
 public:
  TGdiFont() noexcept = default;
  explicit TGdiFont(HFONT font) noexcept : font_(font) {}
  ~TGdiFont() { Reset(); }
  TGdiFont(TGdiFont&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}
  TGdiFont& operator=(TGdiFont&& other) noexcept {
    if (this != &other) {
      Reset();
      font_ = std::exchange(other.font_, nullptr);
    }
    return *this;
  }
  TGdiFont(const TGdiFont&) = delete;
  TGdiFont& operator=(const TGdiFont&) = delete;

  HFONT Get() const noexcept { return font_; }
  void Reset() noexcept {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
  }

 private:
  HFONT font_ = nullptr;
};

}  // namespace quorvex::app::win32
