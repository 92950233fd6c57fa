#include "desktop/ui/linux/entry.h"

#include "core/log.h"
#include "desktop/platform/linux/single_instance.h"
#include "desktop/ui/linux/instance_server.h"
#include "desktop/ui/program.h"
#include "desktop/ui/refusal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <dlfcn.h>
#include <iostream>

namespace tolka::ui {

namespace {

// The assets folder beside this library: data/assets.
QString assetsFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&tolka_app_main), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("assets"));
}

// Qt holds on to the count and the arguments for the application's life.
int qtArgumentCount = 1;
char programName[] = "tolka_desktop";
char* qtArguments[] = {programName, nullptr};

bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

}  // namespace tolka::ui

int tolka_app_main(int argumentCount, const char* const* arguments) {
  using namespace tolka;
  const bool hidden = ui::hiddenStart(argumentCount, arguments);
  if (!ui::displayAvailable()) {
    std::cerr << "tolka_desktop: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
    return 1;
  }
  desktop::Environment environment;
  try {
    environment = ui::programEnvironment();
  } catch (const std::exception& e) {
    std::cerr << "tolka_desktop: " << e.what() << "\n";
    return 1;
  }
  QApplication application(ui::qtArgumentCount, ui::qtArguments);
  ui::setUpApplication(ui::assetsFolder());
  const bool ownDataFolder = environment.tolkaHomeSet;
  ui::Program program(hidden);
  int status = 1;
  if (program.start(std::move(environment))) {
    // Later starts ask this one to show its window; with a data folder of its own, any number of
    // programs may run and nobody asks.
    ui::InstanceServer server([&program] { program.window().bringForward(); });
    if (!ownDataFolder) server.listen(QString::fromStdString(desktop::instanceSocketPath().string()));
    status = QApplication::exec();
  }
  core::flushLogs();
  return status;
}

void tolka_app_refused(const char* reason) {
  using namespace tolka;
  if (!ui::displayAvailable()) return;
  QApplication application(ui::qtArgumentCount, ui::qtArguments);
  // Drawn nowhere, the window could never be closed.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
  ui::setUpApplication(ui::assetsFolder());
  ui::showRefusal(QString::fromUtf8(reason));
}
