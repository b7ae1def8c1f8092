#include "ui/PlatformFonts.h"

namespace envpanel::PlatformFonts {

void apply(QApplication &)
{
    // fontconfig's default face has the Chinese glyphs already.
}

QStringList halfWidthBlankFamilies()
{
    return {QStringLiteral("Noto Sans Mono CJK SC")};
}

QFont hexFont()
{
    return QFont(QStringLiteral("monospace"));
}

} // namespace envpanel::PlatformFonts
