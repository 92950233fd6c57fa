#pragma once
// A QR code of a text (error correction L, the smallest version that holds it): black square
// modules on white inside a white quiet zone, drawn on whole device pixels so that it stays sharp
// at any device pixel ratio.
#include <QImage>
#include <QString>
#include <QWidget>

namespace tolka::ui {

// The code as an image of edge × devicePixelRatio pixels (its device pixel ratio set), with at
// least quietZone logical pixels of white around the modules. Throws when the text does not fit.
QImage renderQrCode(const QByteArray& text, int edge, int quietZone, qreal devicePixelRatio);

class QrCode : public QWidget {
 public:
  static constexpr int edge = 220;
  static constexpr int quietZone = 10;

  explicit QrCode(QWidget* parent = nullptr);
  // Redraws only when the text changes.
  void setText(const QByteArray& text);
  const QByteArray& text() const { return text_; }
  QSize sizeHint() const override { return {edge, edge}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QByteArray text_;
  QImage image_;  // drawn for the ratio it was last painted at
};

}  // namespace tolka::ui
