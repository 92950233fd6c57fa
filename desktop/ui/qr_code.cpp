/*
 * Encodes a text and paints its modules into an image, which the widget keeps between paints.
 * setText only drops that image and asks for a repaint; the drawing happens in paintEvent, where
 * the device pixel ratio is known.
 */
#include "desktop/ui/qr_code.h"

#include <qrencode.h>

#include <QPainter>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace tolka::ui {

QImage renderQrCode(const QByteArray& text, int edge, int quietZone, qreal devicePixelRatio) {
  // Version 0 lets the library choose the size. The result is the library's memory, hence
  // QRcode_free as deleter.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_L), QRcode_free);
  if (!code) throw std::runtime_error("The text is too long for a QR code");
  const int pixels = static_cast<int>(std::lround(edge * devicePixelRatio));
  const int quiet = static_cast<int>(std::ceil(quietZone * devicePixelRatio));
  // Whole device pixels per module: fractional modules blur their edges and confuse scanners.
  // What the modules leave over goes to the quiet zone, evenly.
  const int module = std::max(1, (pixels - 2 * quiet) / code->width);
  const int origin = (pixels - module * code->width) / 2;
  QImage image(pixels, pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // Only the lowest bit of each byte holds the colour.
      if (code->data[y * code->width + x] & 1) {
        painter.fillRect(origin + x * module, origin + y * module, module, module, Qt::black);
      }
    }
  }
  painter.end();
  // Set after painting, because a painter would scale its coordinates by the ratio.
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
}

QrCode::QrCode(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qrCode"));
  setFixedSize(edge, edge);
}

void QrCode::setText(const QByteArray& text) {
  if (text == text_) return;
  text_ = text;
  image_ = QImage();
  update();
}

void QrCode::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  if (image_.isNull() || image_.devicePixelRatio() != ratio) image_ = renderQrCode(text_, edge, quietZone, ratio);
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace tolka::ui
