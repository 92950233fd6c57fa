// Renders every state of the window, the tray menu and the marks to PNG files, for people to look
// at: tolka_screenshots [folder] (default: ./screenshots).
#include "desktop/ui/accessibility.h"
#include "shared_ui/theme.h"
#include "tests/ui/screen_states.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <iostream>

namespace {

using namespace tolka;

// grab() renders a widget that was never shown as well, which is why many cases below skip show().
QImage picture(QWidget& widget) {
  // Layouts asked for by the last change settle first.
  QApplication::processEvents();
  return widget.grab().toImage();
}

// A dialog centred over the window, with the dimming a modal dialog brings.
QImage withDialog(QWidget& window, QWidget& dialog) {
  // This also processes pending events, so the dialog, which already exists by now, has settled
  // before it is grabbed below.
  QImage composed = picture(window);
  QPainter painter(&composed);
  // 0x73 is 115 of 255, so the window behind the dialog is darkened by about 45 percent.
  painter.fillRect(composed.rect(), QColor(0, 0, 0, 0x73));
  const QImage card = dialog.grab().toImage();
  // Half the space left over goes on each side: a card 400 wide in a 1280 wide window starts at
  // 440.
  painter.drawImage((composed.width() - card.width()) / 2, (composed.height() - card.height()) / 2, card);
  return composed;
}

class Shots : public test::ScreenSink {
 public:
  explicit Shots(QString folder) : folder_(std::move(folder)) { QDir().mkpath(folder_); }

  void screen(const QString& name, QWidget& window) override { picture(name, ::picture(window)); }
  void dialog(const QString& name, QWidget& window, QWidget& dialog) override {
    picture(name, withDialog(window, dialog));
  }
  void picture(const QString& name, const QImage& image) override {
    const QString file = QDir(folder_).filePath(name + ".png");
    if (!image.save(file)) {
      std::cerr << "cannot write " << file.toStdString() << "\n";
      failed_ = true;
      return;
    }
    std::cout << file.toStdString() << "\n";
  }
  bool failed() const { return failed_; }

 private:
  QString folder_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  if (!ui::loadIconFont(QStringLiteral(TOLKA_ICON_FONT_FILE))) {
    std::cerr << "tolka_screenshots: cannot load the icon font\n";
    return 1;
  }
  ui::applyTolkaTheme();
  ui::setAnimationsEnabled(false);
  ui::installAccessibility();
  // Thumbnails made here go to a cache of their own, never into the user's.
  QTemporaryDir scratch;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("cache"))));
  Shots shots(folder);
  test::renderScreenStates(shots, scratch.filePath(QStringLiteral("scratch")).toStdString());
  return shots.failed() ? 1 : 0;
}
