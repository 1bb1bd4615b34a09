// The window's font: Tahoma 8 pt where it is installed, else the desktop's sans-serif font at
// 8 pt (font fallback supplies the CJK glyphs of the captions).
#pragma once

#include <QFont>

namespace quorvex::app {

QFont WindowFont();

}  // namespace quorvex::app
