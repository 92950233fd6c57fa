// Draws the Tolka mark as the application icons of the hicolor theme:
//   tolka_make_icons FOLDER NAME SIZE...
// writes FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each size and FOLDER/scalable/apps/NAME.svg.
#include "shared_ui/logo.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>
#include <cstdlib>

namespace {

bool writeSvg(const QString& file) {
  constexpr int edge = 256;  // the design square; the drawing itself is resolution-free
  QSvgGenerator svg;
  svg.setFileName(file);
  svg.setSize(QSize(edge, edge));
  svg.setViewBox(QRect(0, 0, edge, edge));
  svg.setTitle("Tolka");
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  tolka::ui::paintTolkaMark(painter, QRectF(0, 0, edge, edge));
  return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tolka_make_icons FOLDER NAME SIZE...\n");
    return 2;
  }
  // Drawing needs no screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int edge = std::atoi(argv[i]);
    const QString sizeFolder = QString("%1x%1/apps").arg(edge);
    if (edge <= 0 || !folder.mkpath(sizeFolder) ||
        !tolka::ui::renderTolkaMark(edge).save(folder.filePath(sizeFolder + "/" + name + ".png"))) {
      std::fprintf(stderr, "tolka_make_icons: cannot write the %s icon\n", argv[i]);
      return 1;
    }
  }
  if (!folder.mkpath("scalable/apps") || !writeSvg(folder.filePath("scalable/apps/" + name + ".svg"))) {
    std::fprintf(stderr, "tolka_make_icons: cannot write the scalable icon\n");
    return 1;
  }
  return 0;
}
