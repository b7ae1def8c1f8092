#pragma once

class QCoreApplication;

namespace envpanel {

// Qt's own texts (the buttons of a message box) in the Chinese the window is
// written in, whatever the system's language: Qt's translations for zh_CN from
// its translations folder (Debian's qt6-translations-l10n). False when they are
// not installed; Qt's English texts stay then.
bool loadQtTranslations(QCoreApplication &app);

} // namespace envpanel
