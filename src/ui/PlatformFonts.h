#pragma once

#include <QFont>
#include <QStringList>

class QApplication;

// The faces the windows ask for where the systems differ: Linux has them from
// fontconfig and Noto CJK, Windows from its own Chinese faces.
namespace envpanel::PlatformFonts {

// Sets the program's face for its Chinese captions where the system's default
// has no Chinese.
void apply(QApplication &app);

// A face whose blank is half the width of a Chinese character, with the same
// Chinese glyphs as the captions.
QStringList halfWidthBlankFamilies();

// The fixed-pitch face for hex.
QFont hexFont();

} // namespace envpanel::PlatformFonts
