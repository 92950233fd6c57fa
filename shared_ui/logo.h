#pragma once
// The brand mark (a sheet flying right, leaving three motion lines) and the wordmark.
#include <QIcon>
#include <QImage>
#include <QWidget>

class QPainter;

namespace tolka::ui {

// Paints the mark square at the shorter side of area, centred on the longer one.
void paintTolkaMark(QPainter& painter, const QRectF& area);

// The mark alone on a transparent square of the given edge in pixels.
QImage renderTolkaMark(int edge);

// The program's id on the desktop: its menu entry (app.tolka.Tolka.desktop), AppStream data and
// icon theme name all carry it.
inline constexpr char tolkaAppId[] = "app.tolka.Tolka";

// The window and tray icon: the mark at the usual icon sizes.
QIcon tolkaIcon();
// The installed icon from the desktop's theme, so that a theme may restyle it; the mark drawn
// here where none is installed.
QIcon tolkaThemedIcon();

class TolkaMark : public QWidget {
 public:
  explicit TolkaMark(qreal edge, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal edge_;
};

// Mark and "Tolka" in a row. Drawn at its natural size, or scaled down (never up) to fit its slot,
// left-aligned.
class TolkaWordmark : public QWidget {
 public:
  explicit TolkaWordmark(qreal textSize = 26, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The factor the wordmark is drawn at in its current size (at most 1).
  qreal scale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF naturalSize() const;
  QFont textFont() const;

  qreal textSize_;
};

}  // namespace tolka::ui
