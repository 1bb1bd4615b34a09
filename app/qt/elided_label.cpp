// TElidedLabel: draws its text cut with an ellipsis at its own width.
#include "app/qt/elided_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace quorvex::app {

TElidedLabel::TElidedLabel(QWidget* parent) : QFrame(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The whole text is always one hover away, cut or not.
  setToolTip(text_);
  update();
}

QString TElidedLabel::shownText() const {
  return fontMetrics().elidedText(text_, Qt::ElideRight, contentsRect().width());
}

QSize TElidedLabel::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return {metrics.horizontalAdvance(text_), metrics.height()};
}

QSize TElidedLabel::minimumSizeHint() const {
  return {0, fontMetrics().height()};
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace quorvex::app
