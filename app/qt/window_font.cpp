// The window's font choice.
#include "app/qt/window_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace quorvex::app {

// Uses Tahoma when the font database lists it, in any letter case, else the desktop's general
// font; either way the size becomes 8 points.
QFont WindowFont() {
  QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)
                   ? QFont(QStringLiteral("Tahoma"))
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  return font;
}

}  // namespace quorvex::app
