#pragma once
// Every state of the window that people look at: the screenshot program saves each one as a PNG,
// the accessibility test walks each one's tree.
#include <QImage>
#include <QString>

#include <filesystem>

class QWidget;

namespace tolka::test {

class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  // A window (or a menu, or a dialog on its own) as it is now.
  virtual void screen(const QString& name, QWidget& window) = 0;
  // A window with a dialog over it.
  virtual void dialog(const QString& name, QWidget& window, QWidget& dialog) = 0;
  // A picture drawn without a window (the marks).
  virtual void picture(const QString& name, const QImage& image) = 0;
};

// Renders them one after the other; sample files are written under scratch.
void renderScreenStates(ScreenSink& sink, const std::filesystem::path& scratch);

}  // namespace tolka::test
