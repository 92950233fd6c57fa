/*
 * Maps each sidebar section to its label, its icon and the file kind it filters by, and works out
 * the margins that line up the section headings.
 */
#include "desktop/ui/section.h"

#include <algorithm>

namespace tolka::ui {

QString sectionLabel(Section section) {
  switch (section) {
    case Section::all: return QStringLiteral("All files");
    case Section::photos: return QStringLiteral("Photos");
    case Section::videos: return QStringLiteral("Videos");
    case Section::docs: return QStringLiteral("Docs");
    case Section::archives: return QStringLiteral("Archives");
    case Section::other: return QStringLiteral("Other");
    case Section::phones: return QStringLiteral("Phones");
    case Section::settings: return QStringLiteral("Settings");
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new section lacks a label.
  return {};
}

Icon sectionIcon(Section section) {
  switch (section) {
    case Section::all: return Icon::apps;
    case Section::photos: return Icon::photo;
    case Section::videos: return Icon::movie;
    case Section::docs: return Icon::description;
    case Section::archives: return Icon::archive;
    case Section::other: return Icon::insertDriveFile;
    case Section::phones: return Icon::smartphone;
    case Section::settings: return Icon::settings;
  }
  return Icon::apps;
}

// An empty result covers both "no filter" and "not a file screen"; isFileSection() tells the two
// apart.
std::optional<core::FileKind> sectionKind(Section section) {
  switch (section) {
    case Section::photos: return core::FileKind::photo;
    case Section::videos: return core::FileKind::video;
    case Section::docs: return core::FileKind::document;
    case Section::archives: return core::FileKind::archive;
    case Section::other: return core::FileKind::other;
    default: return std::nullopt;
  }
}

// A heading 32 tall gets a top margin of 28 + (52 - 32) / 2 = 38. One taller than the header row
// would give a negative offset, so max() keeps the margin at 28.
QMargins sectionMargins(const QWidget& heading) {
  const int top = sectionMargin + std::max(0, (sectionHeaderHeight - heading.sizeHint().height()) / 2);
  return {sectionMargin, top, sectionMargin, sectionMargin};
}

// Defined by exclusion: a newly added section counts as a file section here, while the
// fileSections array has to be extended by hand.
bool isFileSection(Section section) { return section != Section::phones && section != Section::settings; }

}  // namespace tolka::ui
