// A status-bar panel: one line that ends in "…" when it is wider than the panel, with the whole
// text in its tooltip, and never widens the window to fit its text.
#pragma once

#include <QFrame>
#include <QString>

namespace quorvex::app {

class TElidedLabel : public QFrame {
  Q_OBJECT
 public:
  explicit TElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const noexcept { return text_; }
  // The text as drawn at the current width.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace quorvex::app
