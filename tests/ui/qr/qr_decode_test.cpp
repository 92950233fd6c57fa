// The pairing code as a phone's camera meets it: the window with the pairing card is grabbed at
// the device pixel ratio the run sets (QT_SCALE_FACTOR) and its pixels are decoded.
#include "desktop/ui/main_window.h"
#include "desktop/ui/pair_card.h"
#include "desktop/ui/pair_overlay.h"
#include "desktop/ui/qr_code.h"
#include "tests/ui/widgets/ui_fixture.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <QPushButton>

namespace tolka::test {
namespace {

std::string decode(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  const auto result = ZXing::ReadBarcode(
      ZXing::ImageView(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                       static_cast<int>(grey.bytesPerLine())),
      hints);
  return result.isValid() ? result.text() : std::string();
}

// As long as a real one gets: ids and secrets of 16 random bytes, a long name, three addresses.
core::PairingInvite longInvite() {
  core::PairingInvite invite = sampleInvite("q7ZxW2pL9vN4tR8sK1mB3A");
  invite.id = "Yk3vQ9tLmZ2xR7pW4sN8bA";
  invite.name = "Ana’s studio desktop (upstairs)";
  invite.addresses = {"192.168.178.120", "10.100.200.201", "172.31.255.254"};
  return invite;
}

// Every device pixel of the code is pure black or pure white, with no grey edges, and no dark
// one lies within the quiet zone.
void expectSharpWithQuietZone(ui::QrCode& code, qreal ratio) {
  const QImage pixels = code.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(pixels.width(), qRound(ui::QrCode::edge * ratio));
  int grey = 0, dark = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb pixel = pixels.pixel(x, y) & 0xFFFFFF;
      if (pixel == 0) ++dark;
      else if (pixel != 0xFFFFFF) ++grey;
    }
  }
  EXPECT_EQ(grey, 0);
  EXPECT_GT(dark, 0);
  const int quiet = qRound(ui::QrCode::quietZone * ratio);
  for (int i = 0; i < pixels.width(); ++i) {
    for (int band = 0; band < quiet; ++band) {
      ASSERT_EQ(pixels.pixel(i, band) & 0xFFFFFF, 0xFFFFFFu);
      ASSERT_EQ(pixels.pixel(band, i) & 0xFFFFFF, 0xFFFFFFu);
    }
  }
}

TEST(PairingCode, BothCodesOfTheWindowDecodeToTheirTextsAndAreDrawnOnWholePixels) {
  const qreal ratio = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
  const std::pair<const char*, core::PairingInvite> invites[] = {{"sample", sampleInvite()}, {"long", longInvite()}};
  for (const auto& [kind, invite] : invites) {
    SCOPED_TRACE(kind);
    FakeActions actions;
    ui::MainWindow window(actions);
    window.resize(1280, 820);
    auto state = readyState();
    state->pairing.stage = desktop::PairingStage::codeShown;
    state->pairing.invite = invite;
    window.render(state);
    window.show();
    settle();

    const struct {
      const char* option;
      std::string text;
    } codes[] = {{"Phone’s camera", invite.toWebAddress()}, {"Tolka app", invite.toUri()}};
    for (const auto& code : codes) {
      SCOPED_TRACE(code.option);
      ui::PairCard* card = window.pairOverlay().card();
      ASSERT_NE(card, nullptr);
      card->findChild<QPushButton*>(QString::fromUtf8(code.option))->click();
      settle();
      const QImage shot = window.grab().toImage();
      ASSERT_EQ(shot.devicePixelRatio(), ratio);
      ASSERT_EQ(shot.width(), qRound(1280 * ratio));
      const std::string decoded = decode(shot);
      // Compared without printing: the invitation is never written to the output.
      EXPECT_FALSE(decoded.empty()) << "no QR code found in the window at ratio " << ratio;
      EXPECT_TRUE(decoded == code.text) << "the code decodes to another text (" << decoded.size()
                                        << " bytes, expected " << code.text.size() << ")";
      auto* qr = card->findChild<ui::QrCode*>("qrCode");
      ASSERT_NE(qr, nullptr);
      expectSharpWithQuietZone(*qr, ratio);
    }
  }
}

TEST(PairingCode, TextTooLongForAnyVersionIsRefused) {
  EXPECT_THROW(ui::renderQrCode(QByteArray(4000, 'x'), 220, 10, 1.0), std::runtime_error);
}

}  // namespace
}  // namespace tolka::test
