/*
 * Loads a harness's main window for the picture tools, returning 2 if port 1 is refused beforehand
 * and 1 if loading fails.
 */
#include "ProgramWindow.h"

#include "PictureTool.h"
#include "support/WindowHarness.h"

namespace envpanel {

int loadProgramWindow(WindowHarness &harness)
{
    if (const QString why = WindowHarness::unnamedPortReason(1); !why.isEmpty())
        return toolFailure(why, 2);
    // Set before load, so messages raised during it are printed.
    harness.setMessageEcho([](const frmMain::Message &m) { toolFailure(QStringLiteral("message: ") + m.text); });
    QString error;
    if (!harness.load(&error))
        return toolFailure(error);
    return 0;
}

} // namespace envpanel
