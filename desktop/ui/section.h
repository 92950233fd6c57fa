#pragma once
// The places the sidebar can select: six file sections, then the phones and settings screens.
#include "core/file_kind.h"
#include "shared_ui/theme.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

namespace tolka::ui {

enum class Section { all, photos, videos, docs, archives, other, phones, settings };

inline constexpr std::array<Section, 6> fileSections{Section::all,  Section::photos,   Section::videos,
                                                     Section::docs, Section::archives, Section::other};

QString sectionLabel(Section section);
Icon sectionIcon(Section section);
// The one kind a kind section shows; none for all files and for the two screens.
std::optional<core::FileKind> sectionKind(Section section);
bool isFileSection(Section section);

// Every section's content keeps this margin; the files view's header row is this tall.
inline constexpr int sectionMargin = 28;
inline constexpr int sectionHeaderHeight = 52;
// The margins of a section whose heading stands alone, so that it sits where the files view's
// heading sits, centred in its header row.
QMargins sectionMargins(const QWidget& heading);

}  // namespace tolka::ui
