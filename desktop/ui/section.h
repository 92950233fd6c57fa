#pragma once
// The places the sidebar can select: six file sections, then the phones and settings screens.
#include "core/file_kind.h"
#include "shared_ui/theme.h"

#include <QString>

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

}  // namespace tolka::ui
