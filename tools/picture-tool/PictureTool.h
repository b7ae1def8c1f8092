#pragma once

#include <QString>

class QApplication;

namespace envpanel {

// What the picture tools share. The application named and drawn as envpanel
// is, so that the windows' titles and icons come out as the program shows them.
void likeTheProgram(QApplication &app);
// Says "TOOL: text" on standard error, TOOL the program's file name, and
// returns code for main() to return.
int toolFailure(const QString &text, int code = 1);

} // namespace envpanel
