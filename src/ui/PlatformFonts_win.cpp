#include "ui/PlatformFonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace envpanel::PlatformFonts {

void apply(QApplication &app)
{
    // Segoe UI, the default, has no Chinese; every Chinese Windows has these.
    QFont font = app.font();
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")});
    app.setFont(font);
}

QStringList halfWidthBlankFamilies()
{
    // SimSun's Latin half is half as wide as its Chinese characters.
    return {QStringLiteral("SimSun"), QStringLiteral("NSimSun")};
}

QFont hexFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

} // namespace envpanel::PlatformFonts
